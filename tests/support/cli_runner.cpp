#include "support/cli_runner.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

namespace qm::test {

CliOutput quillmark(const QTemporaryDir& home, const QStringList& args) {
    const char* bin = std::getenv("QUILLMARK_BIN_DIR");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLMARK_HOME", home.path());
    env.remove("QUILLMARK_LIBRARY");
    env.insert("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,2");
    process.setProcessEnvironment(env);
    process.start((bin ? QString(bin) : QCoreApplication::applicationDirPath()) + "/quillmark", args);
    if (!process.waitForFinished(120000))
        return {-1, "", "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

} // namespace qm::test
