// A named control at a fixed place: the main window's controls keep their design's names
// (objectName, so tests find them) and positions.
#pragma once

#include <QCheckBox>
#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

// A new `Control` made of `args` and `parent`, named `name`, at `geometry` in `parent`.
template <typename Control, typename... Args>
Control* Place(QWidget* parent, const char* name, QRect geometry, Args&&... args) {
    auto* control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// A check box placed as Place does, checked or not.
inline QCheckBox* PlaceCheckBox(QWidget* parent, const char* name, QRect geometry,
                                const QString& text, bool checked) {
    auto* box = Place<QCheckBox>(parent, name, geometry, text);
    box->setChecked(checked);
    return box;
}
