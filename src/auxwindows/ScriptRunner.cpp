#include "auxwindows/ScriptRunner.h"

#include "platform/ChildSession.h"

#include <QFile>
#include <QProcess>

namespace trelin::auxwindows {

bool ProcessScriptRunner::run(const std::string& path, Ended ended) {
#ifdef _WIN32
    (void)ended;
    return m_shell.runScript(path);
#else
    // An argument vector, never a command line: nothing in the path is read by a shell.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QFile::decodeName(QByteArray::fromStdString(path))});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: a Ctrl-C or hang-up meant for this program does not stop it.
    process->setChildProcessModifier([] { platform::leaveParentSession(); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, ended = std::move(ended)](int exitCode, QProcess::ExitStatus how) {
                         ScriptEnd end;
                         end.exitCode = how == QProcess::NormalExit ? exitCode : -1;
                         end.output = process->readAllStandardOutput();
                         process->deleteLater();
                         if (ended) {
                             ended(end);
                         }
                     });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
#endif
}

} // namespace trelin::auxwindows
