/*
 * Decides from the raw header text whether gzip may be sent. AcceptsGzip cuts the text at commas,
 * ParseElement splits each piece into a coding and a weight, and Weight reads the weight as whole
 * thousandths, so no floating point is needed. The pieces are views into the caller's header, not
 * copies. Weights for gzip and for "*" are kept apart until the end, since a named gzip overrides
 * the wildcard wherever either stands in the list.
 */
#include "listd/acceptencoding.h"

#include <algorithm>
#include <optional>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text) {
    while (!text.isEmpty() && IsSpace(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsSpace(text.back())) {
        text.chop(1);
    }
    return text;
}

// Folds ASCII letters of `text` only, so `lowerName` must already be in lower case.
bool SameName(QByteArrayView text, QByteArrayView lowerName) {
    if (text.size() != lowerName.size()) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != lowerName[i]) {
            return false;
        }
    }
    return true;
}

// A weight as "0", "0.5", "1", "1.000": in thousandths, or none when it is not one.
std::optional<int> Weight(QByteArrayView text) {
    if (text.isEmpty() || (text[0] != '0' && text[0] != '1')) {
        return std::nullopt;
    }
    int thousandths = text[0] == '1' ? 1000 : 0;
    if (text.size() == 1) {
        return thousandths;
    }
    // Five characters are a digit, the point and three decimals. "1." passes too, as the loop
    // below then has nothing to read.
    if (text[1] != '.' || text.size() > 5) {
        return std::nullopt;
    }
    // "0.25" adds 2 * 100 and 5 * 10 to give 250. After a leading 1 only zeros pass, which keeps
    // the result at 1000 or less.
    int scale = 100;
    for (qsizetype i = 2; i < text.size(); ++i, scale /= 10) {
        const char digit = text[i];
        if (digit < '0' || digit > '9' || (thousandths == 1000 && digit != '0')) {
            return std::nullopt;
        }
        thousandths += (digit - '0') * scale;
    }
    return thousandths;
}

// One element's coding and weight (1000 without a q parameter); none for a broken element.
struct Element {
    QByteArrayView coding;
    int weight = 1000;
};

std::optional<Element> ParseElement(QByteArrayView text) {
    Element element;
    qsizetype semicolon = text.indexOf(';');
    element.coding = Trimmed(semicolon < 0 ? text : text.first(semicolon));
    // Each turn drops the text up to the last semicolon found and reads one parameter. One without
    // "=" breaks the element, so "gzip;" counts for nothing.
    while (semicolon >= 0) {
        text = text.sliced(semicolon + 1);
        semicolon = text.indexOf(';');
        const QByteArrayView parameter = Trimmed(semicolon < 0 ? text : text.first(semicolon));
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0) {
            return std::nullopt;
        }
        if (SameName(Trimmed(parameter.first(equals)), "q")) {
            const std::optional<int> weight = Weight(Trimmed(parameter.sliced(equals + 1)));
            if (!weight) {
                return std::nullopt;
            }
            element.weight = *weight;
        }
    }
    return element;
}

}  // namespace

bool AcceptsGzip(QByteArrayView header) {
    if (header.size() > kMaxAcceptEncodingBytes) {
        return false;
    }
    std::optional<int> gzipWeight;
    std::optional<int> anyWeight;
    while (!header.isEmpty()) {
        const qsizetype comma = header.indexOf(',');
        const QByteArrayView text = comma < 0 ? header : header.first(comma);
        header = comma < 0 ? QByteArrayView() : header.sliced(comma + 1);
        const std::optional<Element> element = ParseElement(text);
        if (!element) {
            continue;
        }
        if (SameName(element->coding, "gzip") || SameName(element->coding, "x-gzip")) {
            // Named twice: the refusal wins, as the plain answer is always safe.
            gzipWeight = gzipWeight ? std::min(*gzipWeight, element->weight) : element->weight;
        } else if (element->coding == "*") {
            anyWeight = anyWeight ? std::min(*anyWeight, element->weight) : element->weight;
        }
    }
    // "gzip;q=0, *" ends here with false, although "*" has weight 1000.
    if (gzipWeight) {
        return *gzipWeight > 0;
    }
    return anyWeight.value_or(0) > 0;
}
