// The survey window as the main window's opener reaches it: through these
// few functions only, so that the program can load the window, and with it
// Qt Charts and Qt Concurrent, on first use instead of at start-up.
//
// vardel_survey_window_door() gives them. The program finds it in the
// loadable part vardel_survey_window.so; a test program that links the
// survey window itself has it built in.
#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace vardel {

class TForm1;

struct TSurveyWindowDoor
{
    // A new, hidden survey window whose double-clicked rows go to mainWindow.
    QWidget *(*create)(TForm1 *mainWindow);
    // Whether the window shows a survey.
    bool (*hasSurvey)(const QWidget *window);
    // Whether an open is under way in the window.
    bool (*isOpening)(const QWidget *window);
    // TSurveyForm::OpenSurveyAsync: returns at once; `done` gets the answer.
    void (*open)(QWidget *window, const QStringList &paths, std::function<void(bool)> done);
};

} // namespace vardel

// The name the opener looks up in the loadable part.
inline constexpr const char *kSurveyWindowDoorSymbol = "vardel_survey_window_door";

extern "C" const vardel::TSurveyWindowDoor *vardel_survey_window_door();
