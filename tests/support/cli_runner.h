#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace qm::test {

/// What a run of the `quillmark` program gave: exit status (-1 when it crashed or hung), stdout, stderr.
struct CliOutput {
    int status;
    std::string out;
    std::string err;
};

/// Runs build/bin/quillmark (QUILLMARK_BIN_DIR, else beside the test program) with `home` as QUILLMARK_HOME
/// (its library is home/Pictures) and a fixed device model; waits up to two minutes.
CliOutput quillmark(const QTemporaryDir& home, const QStringList& args);

/// The same, with `input` on its standard input and `workingDirectory` (when not empty) as its folder.
CliOutput quillmark(const QTemporaryDir& home, const QStringList& args, const QByteArray& input,
                    const QString& workingDirectory = {});

/// Starts the program as `quillmark` runs it and returns at once; the caller waits for it.
std::unique_ptr<QProcess> startQuillmark(const QTemporaryDir& home, const QStringList& args,
                                         const QString& workingDirectory = {});

/// The path of the program `quillmark` runs.
QString quillmarkProgram();

/// The environment `quillmark` runs the program in, for commands that start it themselves.
QProcessEnvironment quillmarkEnvironment(const QTemporaryDir& home);

} // namespace qm::test
