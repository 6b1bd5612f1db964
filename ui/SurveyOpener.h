// The main window's door to the survey window, added from outside so the
// main window itself stays as it is: Ctrl+O on the main window asks for
// survey files, and files dropped anywhere on it are opened. The survey
// window is created at the first open, shown beside the main window, and
// lives as long as the opener.
//
// The opener reaches the window through TSurveyWindowDoor only. A program
// that does not link the survey window loads it then from
// vardel_survey_window.so, beside the program or in ../lib/metodo_vardel/,
// so that starting the calculator maps none of the survey window's code or
// libraries. When that part cannot be loaded an error box says so and
// nothing opens.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMimeData;
class QWidget;

namespace vardel {

class TForm1;
class TSurveyForm;
struct TSurveyWindowDoor;

class TSurveyOpener : public QObject
{
    Q_OBJECT
public:
    explicit TSurveyOpener(TForm1 *mainWindow, QObject *parent = nullptr);
    ~TSurveyOpener() override;

    // Shows the survey window and opens `paths` in it, returning at once;
    // `done` gets the answer. The window is hidden again when they cannot be
    // opened (after the error box) and it shows nothing and opens nothing
    // else: a second open asked for during the first leaves it on show.
    void Open(const QStringList &paths, std::function<void(bool)> done = {});
    // The file dialog, then Open.
    void OpenDialog();

    // The survey window, created on first use (in a program that links the
    // survey window; see ui/survey/SurveyWindowDoor.cpp).
    TSurveyForm *SurveyWindow();
    bool HasSurveyWindow() const { return FSurvey != nullptr; }
    void HideSurveyWindow();

    // The local files a drag carries, or none when it carries anything else.
    static QStringList DroppedFiles(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *object);
    // The door, built in or loaded; nullptr after the error box.
    const TSurveyWindowDoor *Door();
    // The survey window, created on first use; nullptr when the door fails.
    QWidget *Window();

    QPointer<TForm1> FMainWindow;
    QAction *FOpenAction = nullptr;
    const TSurveyWindowDoor *FDoor = nullptr;
    std::unique_ptr<QWidget> FSurvey;
};

// The local files that dragged data carries, or none when it carries anything
// else (a web address among them, plain text): the drops that the survey
// window and the main window take.
QStringList LocalFiles(const QMimeData *data);

} // namespace vardel
