// The main window's door to the survey window, added from outside so the
// main window itself stays as it is: Ctrl+O on the main window asks for
// survey files, and files dropped anywhere on it are opened. The survey
// window is created at the first open, shown beside the main window, and
// lives as long as the opener.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;

namespace vardel {

class TForm1;
class TSurveyForm;

class TSurveyOpener : public QObject
{
    Q_OBJECT
public:
    explicit TSurveyOpener(TForm1 *mainWindow, QObject *parent = nullptr);
    ~TSurveyOpener() override;

    // Shows the survey window on `paths`. A window that had shown nothing
    // before is hidden again when they cannot be opened (after the error box).
    bool Open(const QStringList &paths);
    // The file dialog, then Open.
    void OpenDialog();

    // The survey window, created on first use.
    TSurveyForm *SurveyWindow();
    bool HasSurveyWindow() const { return FSurvey != nullptr; }

    // The local files a drag carries, or none when it carries anything else.
    static QStringList DroppedFiles(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *object);

    QPointer<TForm1> FMainWindow;
    QAction *FOpenAction = nullptr;
    std::unique_ptr<TSurveyForm> FSurvey;
};

} // namespace vardel
