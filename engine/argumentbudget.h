#pragma once

#include <QByteArray>
#include <QList>

// How many bytes of arguments one mplayer run may have: the system bounds
// the argument vector and the environment together (ARG_MAX), and a start
// past that bound fails with E2BIG.
class ArgumentBudget
{
public:
    // Left for further arguments once the environment the child inherits,
    // the variables given for it and the fixed arguments are counted.
    static qsizetype left(const QList<QByteArray> &fixedArguments,
                          const QList<QByteArray> &extraEnvironment = {});
    // The system's bound on argument vector and environment together.
    static qsizetype systemLimit();
    // The inherited environment's share: strings and pointers.
    static qsizetype environmentBytes();
    // Kept free for what the system puts beside them (the program's path,
    // the final null pointers) and for variables set after the count.
    static constexpr qsizetype margin = 8 * 1024;
};
