#pragma once
// The application object: the last-resort catch of errors that escape a handler (shown through
// UserDialogs like any other error).
#include <QApplication>

class VellumarkApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
