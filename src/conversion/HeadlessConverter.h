#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The converter without a display: `zuv-convert [options] INPUT OUTPUT`. The texts the dialog
// would show go to aOut (information: what was read) and aErr (errors, each line led by the
// program's name). OUTPUT "-" is standard output; then the information goes to aErr. A wrong
// call gets one line on what was wrong and a pointer to --help. Exit status 0 on success (warnings or
// not), 1 on a conversion error, 2 when the output cannot be written or is the input, 64 (EX_USAGE) on a wrong
// command line or option value. --version prints the application's name and version.
// Options that make the output repeatable:
//   --now=yyyy-mm-ddThh:nn:ss   a fixed clock
//   --sequential-guids[=N]      GUIDs {0000000N-0000-...} counting up from N (default 1)
//   --locale=NAME               format settings of that locale (for example en_US, de_DE)
// A file name that is not UTF-8 (an argument holding the escapes below) is refused: Qt's file
// functions could only reach another name.
// With aEndProcess the process ends with that status as soon as the files are written, without
// freeing what the conversion built.
int RunHeadlessConverter(const QStringList &aArguments, QTextStream &aOut, QTextStream &aErr,
                         bool aEndProcess = false);

// The process's arguments as text. Each byte of an argument that is not UTF-8 becomes a lone
// surrogate U+DC80..U+DCFF (no valid UTF-8 decodes to one), where Qt's own decoding would make
// it U+FFFD and so name another file.
QStringList CommandLineArguments(int aArgc, const char *const *aArgv);
