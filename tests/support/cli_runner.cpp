/*
 * Runs the quillmark program as a child process with a per-test home and a fixed device model. It
 * feeds optional input and collects exit status, standard output and standard error.
 */
#include "support/cli_runner.h"

#include <QCoreApplication>

#include <cstdlib>

namespace qm::test {

QString quillmarkProgram() {
    const char* bin = std::getenv("QUILLMARK_BIN_DIR");
    // QUILLMARK_BIN_DIR overrides the folder; otherwise the program is looked for beside the test
    // executable.
    return (bin ? QString(bin) : QCoreApplication::applicationDirPath()) + "/quillmark";
}

QProcessEnvironment quillmarkEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLMARK_HOME", home.path());
    // Removing any inherited QUILLMARK_LIBRARY keeps a library setting from the caller's
    // environment out of the run.
    env.remove("QUILLMARK_LIBRARY");
    env.insert("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,2");
    return env;
}

std::unique_ptr<QProcess> startQuillmark(const QTemporaryDir& home, const QStringList& args,
                                         const QString& workingDirectory) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(quillmarkEnvironment(home));
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(quillmarkProgram(), args);
    return process;
}

CliOutput quillmark(const QTemporaryDir& home, const QStringList& args, const QByteArray& input,
                    const QString& workingDirectory) {
    auto process = startQuillmark(home, args, workingDirectory);
    if (!input.isEmpty())
        process->write(input);
    // Closing standard input even when nothing was written lets a program that reads input see its
    // end instead of waiting.
    process->closeWriteChannel();
    // Waits at most 120000 ms; a hang gives status -1 with "did not finish" as the error text, and
    // an abnormal exit also gives -1.
    if (!process->waitForFinished(120000))
        return {-1, "", "did not finish"};
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            process->readAllStandardOutput().toStdString(), process->readAllStandardError().toStdString()};
}

CliOutput quillmark(const QTemporaryDir& home, const QStringList& args) {
    return quillmark(home, args, QByteArray());
}

} // namespace qm::test
