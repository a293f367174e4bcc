// Shows the real main window with a document opened and both watermarks placed, for the
// README's screenshot (scripts/screenshot.sh runs it under Xvfb and grabs the screen).
// Usage: ZelVellumarkDemo file.pdf [seconds] [page]
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>

#include "Language.h"
#include "PageViewWidget.h"
#include "TForm1.h"
#include "ThumbnailStrip.h"
#include "UtilUnit.h"
#include "VellumarkApplication.h"
#include "WatermarkFontQt.h"

int main(int argc, char** argv) {
    vmutil::UtilStartup();
    VellumarkApplication app(argc, argv);
    vmutil::SetUpLanguage();
    vmutil::InstallQtMessagePump();
    if (argc < 2) return 2;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 8;
    const int page = argc > 3 ? std::atoi(argv[3]) : 0;
    TForm1 window;
    window.show();
    QTimer::singleShot(300, &window, [&] {
        window.e_image_x->setValue(420);
        window.e_image_y->setValue(300);
        window.e_word_x->setValue(120);
        window.e_word_y->setValue(80);
        window.e_word_xz->setValue(20);
        window.edt_word->setText(QStringLiteral("版权所有:Talven 样张"));
        vmutil::WatermarkFont font = window.watermarkFont();
        font.height = -36;
        font.style = vmutil::fsBold;
        font.color = vmutil::MakeTColor(200, 30, 30);
        window.setWatermarkFont(font);
        window.openDocument(QString::fromLocal8Bit(argv[1]));
        if (page > 0 && page < window.stripPageCount()) {
            window.ImageEnMView1->setSelectedImage(page);
            window.ImageEnMView1ImageSelect(page);
        }
        window.N11->trigger();  // fit width
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    vmutil::UtilShutdown();
    return rc;
}
