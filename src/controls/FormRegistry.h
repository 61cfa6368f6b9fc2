#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

namespace velmora {

// How a menu item of the main window shows its form.
enum class FormKind {
    Modal,     // a QDialog run with exec(); the main window takes no input meanwhile
    Modeless,  // a top-level window shown beside the main window, kept once
    MdiChild,  // a child window inside the main window's client area
};

// A form a menu item opens. create builds it and runs its Load; a form whose Load failed has shown
// the error box and marked itself with markLoadFailed, and is then deleted without being shown.
struct FormEntry {
    FormKind kind = FormKind::Modal;
    std::function<QWidget *(QWidget *parent)> create;
};

// Menu item name (the QAction's objectName) -> its form.
using MenuFormTable = QHash<QString, FormEntry>;

}  // namespace velmora
