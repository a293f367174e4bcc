#pragma once
// The text watermark's text box: a plain-text box in which Enter starts a new line, as in any
// text editor. A box that shows the lines as they will be drawn needs no escape rules (a typed
// backslash stays a backslash, "C:\new" stays one line) and keeps the lines of pasted text.
// Tab moves on to the next control. It is two lines high; longer texts scroll.
#include <QPlainTextEdit>
#include <QTextCursor>

class WatermarkTextBox : public QPlainTextEdit {
public:
    explicit WatermarkTextBox(const QString& text, QWidget* parent = nullptr) : QPlainTextEdit(text, parent) {
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return toPlainText(); }
    void setText(const QString& text) {
        if (text != toPlainText()) setPlainText(text);
    }
    int cursorPosition() const { return textCursor().position(); }
    // Two lines of the box's font with the frame and the document's margins.
    QSize sizeHint() const override {
        const int lines = 2 * fontMetrics().lineSpacing();
        const int chrome = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 2;
        return {QPlainTextEdit::sizeHint().width(), lines + chrome};
    }
    QSize minimumSizeHint() const override { return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()}; }
};
