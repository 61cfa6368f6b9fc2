#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

// How a menu item of the main window shows its form.
enum class FormKind {
    Modal,     // a QDialog run with exec(); the main window takes no input meanwhile
    Modeless,  // a top-level window shown beside the main window, kept once
    MdiChild,  // a child window inside the main window's client area
};

// A form whose constructor loads what it shows and may fail at it: it has then shown the error box
// and is not to be shown.
class LoadableForm {
public:
    virtual ~LoadableForm() = default;
    bool loadFailed() const { return loadFailed_; }

protected:
    void setLoadFailed() { loadFailed_ = true; }

private:
    bool loadFailed_ = false;
};

// A window that may hold a change not yet written. The main window has every such window save
// before the login or the program ends.
class PendingChanges {
public:
    virtual ~PendingChanges() = default;
    // Writes the change still pending; false when it stays pending (the window has said why and
    // stays open).
    virtual bool savePendingChanges() = 0;
};

// A form a menu item opens. create builds it (loaded) and hands it over; nullptr when its load
// failed.
struct FormEntry {
    FormKind kind = FormKind::Modal;
    std::function<std::unique_ptr<QWidget>(QWidget *parent)> create;
};

// Builds a Form from args for a FormEntry: nullptr when it is a LoadableForm whose load failed.
template <class Form, class... Args>
std::unique_ptr<QWidget> createForm(Args &&...args)
{
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    if constexpr (std::is_base_of_v<LoadableForm, Form>) {
        if (form->loadFailed())
            return nullptr;
    }
    return form;
}

// Menu item name (the QAction's objectName) -> its form.
using MenuFormTable = QHash<QString, FormEntry>;

}  // namespace velmora
