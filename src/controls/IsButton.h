#pragma once

#include <QPushButton>

namespace velmora {

// The push button of the login, password, search and statistics forms and of the edit toolbar:
// its caption in Verdana 8.25 point.
class IsButton : public QPushButton {
    Q_OBJECT
public:
    explicit IsButton(const QString &caption = {}, QWidget *parent = nullptr);
    explicit IsButton(QWidget *parent) : IsButton(QString(), parent) {}

    static QFont buttonFont();
};

}  // namespace velmora
