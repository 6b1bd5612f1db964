#include "ui/SurveyOpener.h"

#include "platform/Platform.h"
#include "ui/Unit1.h"
#include "ui/survey/SurveyWindowDoor.h"

#include <QAction>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLibrary>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <utility>

// Defined where the survey window is linked in; otherwise null, and the door
// comes from the loadable part.
extern "C" [[gnu::weak]] const vardel::TSurveyWindowDoor *vardel_survey_window_door();

namespace vardel {

namespace {

// The door in vardel_survey_window.so, loaded once per process and never
// unloaded (its windows' code must outlive them); nullptr with the reason.
const TSurveyWindowDoor *loadDoor(QString &error)
{
    static const TSurveyWindowDoor *door = nullptr;
    static QString failure;
    if (door || !failure.isEmpty()) {
        error = failure;
        return door;
    }
    const QString directory = QCoreApplication::applicationDirPath();
    for (const QString &path : { directory + QStringLiteral("/vardel_survey_window.so"),
             directory + QStringLiteral("/../lib/metodo_vardel/vardel_survey_window.so") }) {
        QLibrary library(path);
        // Every symbol bound at once: a part built against another program
        // fails here, with a message, rather than in the middle of a run.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        using Entry = const TSurveyWindowDoor *(*)();
        const auto entry
            = library.load() ? reinterpret_cast<Entry>(library.resolve(kSurveyWindowDoorSymbol)) : nullptr;
        door = entry ? entry() : nullptr;
        if (door)
            break;
        failure += (failure.isEmpty() ? QString() : QStringLiteral("; ")) + library.errorString();
    }
    if (door)
        failure.clear();
    error = failure;
    return door;
}

} // namespace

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

const TSurveyWindowDoor *TSurveyOpener::Door()
{
    if (FDoor)
        return FDoor;
    if (vardel_survey_window_door) {
        FDoor = vardel_survey_window_door();
        return FDoor;
    }
    QString error;
    FDoor = loadDoor(error);
    if (!FDoor)
        platform::ReportError(tr("The survey window cannot be loaded: %1").arg(error));
    return FDoor;
}

QWidget *TSurveyOpener::Window()
{
    if (!FSurvey) {
        const TSurveyWindowDoor *door = Door();
        if (!door)
            return nullptr;
        FSurvey.reset(door->create(FMainWindow));
    }
    return FSurvey.get();
}

void TSurveyOpener::HideSurveyWindow()
{
    if (FSurvey)
        FSurvey->hide();
}

void TSurveyOpener::Open(const QStringList &paths, std::function<void(bool)> done)
{
    QWidget *survey = Window();
    if (!survey) {
        if (done)
            done(false);
        return;
    }
    survey->show();
    survey->raise();
    survey->activateWindow();
    // The window owns the answer's callback, and the opener the window.
    FDoor->open(survey, paths, [this, done = std::move(done)](bool opened) {
        QWidget *window = FSurvey.get();
        if (!opened && window && !FDoor->hasSurvey(window) && !FDoor->isOpening(window))
            window->hide();
        if (done)
            done(opened);
    });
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

QStringList LocalFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

} // namespace vardel
