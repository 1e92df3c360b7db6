/*
 * Fills the plan's arrays from the arguments, the overrides and the parent's environment, so the
 * child only has to walk them. argv holds either the arguments or `shell -c` with one joined
 * command. envp keeps each parent entry whose name no override has, then adds the overrides.
 * candidates lists the paths to try for the program, and shellArgv is the fallback for a candidate
 * that is no executable format.
 */
#include "oprocesschildplan.h"

#include <QFile>
#include <QPair>

#include <cerrno>
#include <cstring>

bool OProcessChildPlan::prepare(const QList<QByteArray> &arguments, bool useShell, const QByteArray &shell,
                                const QMap<QString, QString> &environment, const QString &directory,
                                char *const *parentEnvironment, int *error)
{
    if (arguments.isEmpty()) {
        *error = EINVAL;
        return false;
    }
    if (useShell) {
        if (shell.isEmpty()) {
            *error = ENOENT;
            return false;
        }
        // Each argument is added unquoted with a space after it: ["ls", "-l"] becomes "ls -l " for
        // the shell to split.
        QByteArray command;
        for (const QByteArray &argument : arguments)
            command += argument + ' ';
        argv.push_back(keep(shell));
        argv.push_back(keep(QByteArrayLiteral("-c")));
        argv.push_back(keep(command));
    } else {
        for (const QByteArray &argument : arguments)
            argv.push_back(keep(argument));
    }
    argv.push_back(nullptr);

    QList<QPair<QByteArray, QByteArray>> overrides;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        const QByteArray name = QFile::encodeName(it.key());
        // Names that are empty or hold '=' are dropped, since an environ entry ends its name at
        // its first '='.
        if (name.isEmpty() || name.contains('='))
            continue;
        overrides.append(qMakePair(name, QFile::encodeName(it.value())));
    }
    QByteArray searchPath;
    bool hasPath = false;
    for (char *const *entry = parentEnvironment; entry && *entry; ++entry) {
        const char *eq = std::strchr(*entry, '=');
        // An entry without '=' takes its whole text as the name and never supplies PATH.
        const QByteArray name = eq ? QByteArray(*entry, int(eq - *entry)) : QByteArray(*entry);
        if (name == "PATH" && eq) {
            searchPath = QByteArray(eq + 1);
            hasPath = true;
        }
        bool replaced = false;
        for (const auto &o : std::as_const(overrides))
            replaced = replaced || o.first == name;
        if (!replaced)
            envp.push_back(*entry);
    }
    // Overrides come after the kept parent entries, and an overriding PATH wins over the parent's.
    for (const auto &o : std::as_const(overrides)) {
        envp.push_back(keep(o.first + '=' + o.second));
        if (o.first == "PATH") {
            searchPath = o.second;
            hasPath = true;
        }
    }
    envp.push_back(nullptr);

    // The search along the path is done by the child itself, so that
    // relative entries are taken from its own working folder, as execvp does.
    const QByteArray program = QByteArray(argv.front());
    // A name with a slash is tried as given. Otherwise each path entry is joined to it, and an
    // empty entry means the bare name: PATH "/a::/b" for "p" gives "/a/p", "p", "/b/p".
    if (program.contains('/')) {
        candidates.push_back(argv.front());
    } else if (!program.isEmpty()) {
        if (!hasPath)
            searchPath = QByteArrayLiteral("/bin:/usr/bin");
        for (const QByteArray &dir : searchPath.split(':'))
            candidates.push_back(keep(dir.isEmpty() ? program : dir + '/' + program));
    }
    // The null after "/bin/sh" is the candidate's slot. The loop bounds skip argv[0] and argv's
    // closing null.
    shellArgv.push_back(keep(QByteArrayLiteral("/bin/sh")));
    shellArgv.push_back(nullptr);
    for (size_t i = 1; i + 1 < argv.size(); ++i)
        shellArgv.push_back(argv[i]);
    shellArgv.push_back(nullptr);

    if (!directory.isEmpty())
        workingDirectory = keep(QFile::encodeName(directory));
    *error = 0;
    return true;
}
