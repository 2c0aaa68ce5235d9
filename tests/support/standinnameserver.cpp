/*
 * Speaks just enough DNS over UDP to serve scripted addresses to a resolver under test. Each
 * datagram goes through ReadQuestion, which rejects what is not a plain query; the name is then
 * recorded, looked up in the table filled by Answer, and either ignored or answered with a reply
 * built by hand. Names are lower-cased both when stored and when read, which is what makes the
 * look-up blind to case.
 */
#include "tests/support/standinnameserver.h"

#include <QNetworkDatagram>
#include <QVariant>

namespace {

// The question starts right after the header, so this is also the offset that the replies' name
// pointers use.
constexpr int kHeaderBytes = 12;
constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;
constexpr quint16 kNoSuchName = 3;

// DNS numbers go high byte first: 0x8180 is sent as 81 80.
void AppendU16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

// The caller makes sure that `at` + 1 lies inside `data`. The quint8 casts keep bytes from 0x80 up
// from turning negative.
quint16 U16At(const QByteArray& data, qsizetype at) {
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

// The question of a query: its name, type, and where the question ends in `data`.
struct Question {
    QString name;
    quint16 type = 0;
    qsizetype end = 0;
};

// Reads the one question of a query; false when `data` is not such a query.
bool ReadQuestion(const QByteArray& data, Question& question) {
    // The top bit of byte 2 marks a response, and bytes 4 and 5 hold the number of questions.
    if (data.size() < kHeaderBytes || (quint8(data[2]) & 0x80) != 0 || U16At(data, 4) != 1) {
        return false;
    }
    QStringList labels;
    qsizetype at = kHeaderBytes;
    while (true) {
        if (at >= data.size()) {
            return false;
        }
        const int length = quint8(data[at++]);
        if (length == 0) {
            break;
        }
        // A label has at most 63 bytes; larger values mark compression pointers, which are not
        // followed here.
        if (length > 63 || at + length > data.size()) {
            return false;
        }
        labels.append(QString::fromLatin1(data.mid(at, length)));
        at += length;
    }
    // Type and class, two bytes each, must still follow the name; the class is skipped unread.
    if (at + 4 > data.size()) {
        return false;
    }
    question.name = labels.join(u'.').toLower();
    question.type = U16At(data, at);
    question.end = at + 4;
    return true;
}

}  // namespace

StandInNameServer::StandInNameServer(quint16 port, QObject* parent) : QObject(parent) {
    socket_.bind(QHostAddress(QHostAddress::LocalHost), port);
    // Room for the queries of a whole pass, which come together.
    socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    connect(&socket_, &QUdpSocket::readyRead, this, &StandInNameServer::ReadQueries);
}

bool StandInNameServer::IsListening() const {
    return socket_.state() == QAbstractSocket::BoundState;
}

QString StandInNameServer::Address() const {
    return QStringLiteral("127.0.0.1:%1").arg(socket_.localPort());
}

void StandInNameServer::Answer(const QString& name, const QList<QHostAddress>& addresses) {
    answers_.insert(name.toLower(), addresses);
}

void StandInNameServer::ReadQueries() {
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        const QByteArray query = datagram.data();
        Question question;
        if (!ReadQuestion(query, question)) {
            continue;
        }
        queried_.append(question.name);
        const auto answer = answers_.constFind(question.name);
        if (answer == answers_.constEnd()) {
            continue;  // silence
        }
        // Another type, such as AAAA, asked of a name with addresses gets a reply without records
        // but also without an error, so the name still counts as existing.
        const QList<QHostAddress> addresses =
            question.type == kTypeA ? *answer : QList<QHostAddress>();
        QByteArray reply = query.left(2);  // the query's id
        // A response, recursion desired as asked, recursion available; "no such name" when the
        // name has no addresses at all.
        const quint16 flags =
            0x8000 | (U16At(query, 2) & 0x0100) | 0x0080 | (answer->isEmpty() ? kNoSuchName : 0);
        // A query with recursion desired (0x0100) gives 0x8180, or 0x8183 for a name without
        // addresses.
        AppendU16(reply, flags);
        AppendU16(reply, 1);
        AppendU16(reply, quint16(addresses.size()));
        AppendU16(reply, 0);
        AppendU16(reply, 0);
        // The question goes back byte for byte, in the sender's letter case; whatever followed it
        // in the query is left out.
        reply.append(query.mid(kHeaderBytes, question.end - kHeaderBytes));
        for (const QHostAddress& address : addresses) {
            // 0xc000 | 12 is 0xc00c, a pointer to offset 12.
            AppendU16(reply, 0xc000 | kHeaderBytes);  // the question's name
            AppendU16(reply, kTypeA);
            AppendU16(reply, kClassIn);
            AppendU16(reply, 0);
            AppendU16(reply, 60);  // time to live
            AppendU16(reply, 4);
            const quint32 ipv4 = address.toIPv4Address();
            AppendU16(reply, quint16(ipv4 >> 16));
            AppendU16(reply, quint16(ipv4 & 0xffff));
        }
        socket_.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}
