#pragma once
// The about box: program name and version, a logo, a disclaimer and three links.
#include <QDialog>

class QLabel;
class QPushButton;

class Tf_about : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kWebAddress = "https://zelvellumark.example.org/";
    static constexpr const char* kMailAddress = "support@zelvellumark.example.org";
    static constexpr const char* kMessengerLink = "https://zelvellumark.example.org/chat";
    // The designed client size; the height grows when the texts need more.
    static constexpr int kWidth = 417;
    static constexpr int kHeight = 232;

    explicit Tf_about(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label3 = nullptr;   // web address
    QLabel* Label4 = nullptr;   // e-mail address
    QLabel* Label5 = nullptr;   // messenger
    QPushButton* BitBtn1 = nullptr;

public slots:
    void FormShow();
    void Image1Click();
    void Label3Click();
    void Label4Click();
    void Label5Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
};
