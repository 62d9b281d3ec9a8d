#pragma once

#include <QStringList>
#include <QTemporaryDir>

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

} // namespace qm::test
