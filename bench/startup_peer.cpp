// The start-up benchmark's peer: a minimal Qt Widgets program with the main
// window's size, a 769 x 417 picture and 40 plain child widgets, which quits
// right after its first paint when VARDEL_EXIT_AFTER_FIRST_PAINT=1. The
// picture is the main window's drawing, decoded from the same embedded PNG,
// so both programs pay for one picture; everything else is plain Qt.
#include "ui/Artwork.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

class TPeerWindow : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !FPainted
            && qEnvironmentVariable("VARDEL_EXIT_AFTER_FIRST_PAINT") == "1") {
            FPainted = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return handled;
    }

private:
    bool FPainted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TPeerWindow window;
    window.setWindowTitle("Peer");
    window.setFixedSize(1059, 483);

    const QPixmap drawing = vardel::Picture(QStringLiteral("Image1"));
    auto *picture = new QLabel(&window);
    picture->setGeometry(-8, 0, 769, 417);
    picture->setPixmap(drawing);

    for (int i = 0; i < 30; ++i) {
        auto *label = new QLabel(QString("Label %1").arg(i), &window);
        label->setGeometry(8 + (i % 6) * 120, 20 + (i / 6) * 70, 100, 16);
    }
    for (int i = 0; i < 6; ++i) {
        auto *edit = new QLineEdit(QString::number(i * 10.0, 'f', 1), &window);
        edit->setGeometry(800, 20 + i * 40, 145, 21);
    }
    new QCheckBox("Check", &window);
    (new QPushButton("About...", &window))->setGeometry(819, 444, 113, 25);
    (new QPushButton("Close", &window))->setGeometry(939, 444, 105, 25);
    window.show();
    return application.exec();
}
