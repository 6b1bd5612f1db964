// What the survey window's tests share: a survey opened as the user's loop
// runs, files in a folder of the test's own, error boxes and opened files
// caught instead of shown, and the texts of what the window writes.
#pragma once

#include "platform/Platform.h"
#include "ui/survey/SurveyWindow.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vardel::test {

// How long a test waits for the window's work or the survey command before
// calling it hung. Minutes: under the sanitizers, with the heavy window tests
// sharing two cores, one back-calculated open of the examples has taken
// over a minute.
inline constexpr int kPatienceMs = 240000;

// Opens `paths` and waits, the test's loop running, for the window's answer.
inline bool OpenSurvey(TSurveyForm &window, const QStringList &paths)
{
    QSignalSpy done(&window, &TSurveyForm::OpenFinished);
    window.OpenSurveyAsync(paths);
    if (done.isEmpty() && !done.wait(kPatienceMs))
        return false;
    return done.first().first().toBool();
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF's text as pdftotext lays it out.
inline QString PdfText(const QString &pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// A folder for the test's files; error boxes and files the window would
// open are collected instead.
struct SurveyWindowTest : ::testing::Test
{
    QTemporaryDir dir;
    QStringList errors;
    QStringList opened;

    SurveyWindowTest()
    {
        platform::SetErrorBoxHook([this](const QString &, const QString &text) { errors << text; });
        platform::SetShellOpenHook([this](const QString &target) { opened << target; });
    }
    ~SurveyWindowTest() override
    {
        platform::SetErrorBoxHook({});
        platform::SetShellOpenHook({});
    }

    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

} // namespace vardel::test
