#pragma once

#include <QFont>
#include <QLineEdit>
#include <QWidget>

namespace velmora {

class PropertyBag;
class UsrText;

namespace detail {
// The inner box of a UsrText; it hands its focus, key and mouse events to its owner.
class UsrTextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit UsrTextBox(UsrText *owner);
    // The owner is being destroyed: the focus-out that its destruction sends is not handed on.
    void ownerGone() { owner_ = nullptr; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    UsrText *owner_;
};
}  // namespace detail

// The program's single-line text box: one QLineEdit "txtText1" filling the control, coloured while
// it has the focus, its text selected on entry, Enter moving on to the next control, and optionally
// only digits, the point, Backspace and Enter accepted as typed characters. Pasted or assigned text
// is never examined. The control is at least 300 twips high.
//
// Colours are 0x00BBGGRR values or system-colour references (high bit set), as stored.
class UsrText : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 DefaultBackColor = 0x80000005;  // window background
    static constexpr quint32 DefaultForeColor = 0x80000008;  // window text
    static constexpr quint32 DefaultFocusColor = 14608364;   // red 236, green 231, blue 222
    static constexpr int DefaultStyle = 2;
    static constexpr int MinimumHeightTwips = 300;

    explicit UsrText(QWidget *parent = nullptr);
    ~UsrText() override;

    QLineEdit *textBox() const { return txtText1_; }

    QString Text() const;
    void setText(const QString &text);
    quint32 BackColor() const { return backColor_; }
    void setBackColor(quint32 color);
    quint32 ForeColor() const { return foreColor_; }
    void setForeColor(quint32 color);
    // Enables the inner box; the control itself stays enabled.
    bool Enabled() const;
    void setBoxEnabled(bool enabled);
    QFont Font() const;
    void setBoxFont(const QFont &font);
    // 1: 3-D border; 0: flat.
    int Appearance() const { return appearance_; }
    void setAppearance(int appearance);
    // 0 left, 1 right, 2 centred.
    int Alignment() const { return alignment_; }
    void setAlignment(int alignment);

    // 0: Enter moves on; 1: text selected on entry; 2: both; any other value: neither.
    int isStyle() const { return style_; }
    void setIsStyle(int style);
    quint32 isColorGetFocus() const { return focusColor_; }
    void setIsColorGetFocus(quint32 color);
    bool isChangeColorGetFocus() const { return changeColor_; }
    void setIsChangeColorGetFocus(bool on);
    bool isNumber() const { return number_; }
    void setIsNumber(bool on);

    // Initialises the control from its stored description (defaults for keys not stored).
    void ReadProperties(const PropertyBag &bag);
    // Writes every property that differs from its default.
    void WriteProperties(PropertyBag &bag) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Click();
    void DblClick();
    void KeyDown(int &KeyCode, int &Shift);
    // A typed character; a handler may change KeyAscii (0 drops the character).
    void KeyPress(int &KeyAscii);
    void KeyUp(int &KeyCode, int &Shift);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    // Enter was typed, whatever the style.
    void EnterClick();
    // A property a form designer would save was set (every setter but setIsNumber).
    void propertyChanged(const QString &name);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class detail::UsrTextBox;
    void boxFocusIn();
    void boxFocusOut();
    // The character the box is to type for a key press: the one typed, a replacement, or 0 for none.
    // Keys that type no character pass unchanged (result -1).
    int boxKeyPress(QKeyEvent *e);
    void boxKeyRelease(QKeyEvent *e);
    void boxMouse(QMouseEvent *e, int kind);
    void applyBackColor();

    detail::UsrTextBox *txtText1_;
    quint32 backColor_ = DefaultBackColor;
    quint32 foreColor_ = DefaultForeColor;
    int appearance_ = 1;
    int alignment_ = 0;
    int style_ = DefaultStyle;
    quint32 focusColor_ = DefaultFocusColor;
    bool changeColor_ = true;
    bool number_ = false;
    bool fontSet_ = false;
    bool forwarding_ = false;
    // The box shows that it has the focus (coloured, text selected on entry).
    bool focusShown_ = false;
};

}  // namespace velmora
