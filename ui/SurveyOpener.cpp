#include "ui/SurveyOpener.h"

#include "ui/SurveyWindow.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QTimer>

namespace vardel {

TSurveyOpener::TSurveyOpener(TForm1 *mainWindow, QObject *parent)
    : QObject(parent)
    , FMainWindow(mainWindow)
{
    if (!mainWindow)
        return;
    FOpenAction = new QAction(tr("Open survey..."), mainWindow);
    FOpenAction->setShortcut(QKeySequence::Open);
    FOpenAction->setShortcutContext(Qt::WindowShortcut);
    connect(FOpenAction, &QAction::triggered, this, &TSurveyOpener::OpenDialog);
    mainWindow->addAction(FOpenAction);
    // Drops are taken wherever they land: the window and every control on
    // it (the input boxes would otherwise take the file names as text).
    mainWindow->setAcceptDrops(true);
    Watch(mainWindow);
}

TSurveyOpener::~TSurveyOpener()
{
    if (FMainWindow && FOpenAction)
        FMainWindow->removeAction(FOpenAction);
    delete FOpenAction;
}

void TSurveyOpener::Watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children())
        if (child->isWidgetType())
            Watch(child);
}

TSurveyForm *TSurveyOpener::SurveyWindow()
{
    if (!FSurvey) {
        FSurvey = std::make_unique<TSurveyForm>();
        FSurvey->SetMainWindow(FMainWindow);
    }
    return FSurvey.get();
}

bool TSurveyOpener::Open(const QStringList &paths)
{
    TSurveyForm *survey = SurveyWindow();
    const bool hadSurvey = survey->Result() != nullptr;
    survey->show();
    survey->raise();
    survey->activateWindow();
    const bool opened = survey->OpenSurvey(paths);
    if (!opened && !hadSurvey)
        survey->hide();
    return opened;
}

void TSurveyOpener::OpenDialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(FMainWindow, tr("Open survey"), QString(),
        tr("Surveys (*.f25 *.F25 *.csv *.CSV *.txt);;F25 files (*.f25 *.F25);;CSV files (*.csv *.CSV);;All "
           "files (*)"));
    if (!paths.isEmpty())
        Open(paths);
}

QStringList TSurveyOpener::DroppedFiles(const QEvent *event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
        || event->type() == QEvent::Drop)
        return LocalFiles(static_cast<const QDropEvent *>(event)->mimeData());
    return {};
}

bool TSurveyOpener::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            Watch(child);
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (!DroppedFiles(event).isEmpty()) {
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop: {
        const QStringList paths = DroppedFiles(event);
        if (paths.isEmpty())
            break;
        static_cast<QDropEvent *>(event)->acceptProposedAction();
        // Opened once the drop is over: the drag's source waits for its answer.
        QTimer::singleShot(0, this, [this, paths] { Open(paths); });
        return true;
    }
    default:
        break;
    }
    Q_UNUSED(watched);
    return false;
}

} // namespace vardel
