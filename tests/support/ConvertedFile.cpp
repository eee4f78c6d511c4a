/*
 * Runs the headless converter inside the test process and gathers its status, console texts,
 * output and errors file into one result. ConvertFile does the work, Flatten turns the task tree
 * into indented lines, and Convert only resolves a fixture name first. The current time and the
 * GUIDs are fixed by arguments, so a run can be compared with stored text.
 */
#include "support/ConvertedFile.h"

#include "conversion/Converter.h"
#include "conversion/HeadlessConverter.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTextStream>
#include <QXmlStreamReader>

namespace zuvtest {

namespace {

// Walks the tree depth first, so each task's line is followed by those of its subtasks. A task at
// level 2 starts with four blanks.
void Flatten(const TXMLNode &aParent, int aLevel, QStringList &aLines, const QStringList &aExtraFields)
{
    // The order of the fields on a line comes from this list, not from the XML, so expected lines
    // do not depend on element order.
    const QStringList fields = QStringList{QStringLiteral("Note"), QStringLiteral("Importance"),
                                           QStringLiteral("StartDateTime"), QStringLiteral("DueDateTime"),
                                           QStringLiteral("CompletionDateTime"), QStringLiteral("Created"),
                                           QStringLiteral("LeadTime"), QStringLiteral("EstimateMin")}
                               + aExtraFields;
    for (const TXMLNode &node : aParent.ChildrenNamed(QStringLiteral("TaskNode"))) {
        QString line = QString(aLevel * 2, QLatin1Char(' ')) + node.AttributeOr(QStringLiteral("Caption"));
        for (const QString &field : fields) {
            const TXMLNode child = node.Child(field);
            // A missing field adds nothing, while a present but empty one still shows as ";
            // Name=".
            if (child.IsNull())
                continue;
            QString value = child.Text();
            if (field == QLatin1String("Note")) {
                // A note of several lines would otherwise break the rule of one line per task.
                value = SplitLines(value).join(QLatin1Char('|'));
            } else if (field == QLatin1String("Places")) {
                QStringList names;
                for (const TXMLNode &place : child.ChildrenNamed(QStringLiteral("Place")))
                    names << place.Text();
                value = names.join(QLatin1Char(','));
            }
            // The two-argument form of arg replaces both markers in one pass, so a "%1" or "%2"
            // inside a note is not replaced in turn.
            line += QStringLiteral("; %1=%2").arg(field, value);
        }
        aLines << line;
        Flatten(node, aLevel + 1, aLines, aExtraFields);
    }
}

} // namespace

std::string Text(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

TConverted ConvertFile(const QString &aPath, const QStringList &aExtraFields, const QString &aLocale)
{
    // Each run asks for a new directory, so a file found there later was written by this run.
    const QString dir = NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    TConverted result;
    result.Status = RunHeadlessConverter({QStringLiteral("zuv-convert"), QStringLiteral("--now=2024-03-20T12:00:00"),
                                          QStringLiteral("--sequential-guids"), QStringLiteral("--locale=") + aLocale,
                                          aPath, output},
                                         outStream, errStream);
    // QTextStream buffers its text; out and err may be incomplete until both streams are flushed.
    outStream.flush();
    errStream.flush();
    result.Out = out;
    result.Err = err;
    // A run without output still reports its status and messages; the remaining members keep their
    // defaults.
    if (!QFileInfo::exists(output))
        return result;
    result.Output = ReadFile(output);
    TXMLDocument doc;
    doc.LoadFromFile(output);
    // The tree root's element holds the tasks.
    const TXMLNode root = doc.DocumentElement().Child(QStringLiteral("TaskTree")).Child(QStringLiteral("TaskNode"));
    Flatten(root, 0, result.Tasks, aExtraFields);
    // A second parser reads the raw bytes, so the output is not judged only by the project's own
    // XML layer.
    QXmlStreamReader strict(result.Output);
    // atEnd also turns true on an error, so the loop ends on malformed XML and hasError tells the
    // two apart.
    while (!strict.atEnd())
        strict.readNext();
    if (strict.hasError())
        result.StrictReadError = strict.errorString();
    const QString errorsFile = TConverter::ErrorsFileName(output);
    result.HaveErrorsFile = QFileInfo::exists(errorsFile);
    if (result.HaveErrorsFile)
        result.Errors = SplitLines(QString::fromUtf8(ReadFile(errorsFile)));
    return result;
}

TConverted Convert(const QString &aFixture, const QStringList &aExtraFields, const QString &aLocale)
{
    return ConvertFile(DataPath(aFixture), aExtraFields, aLocale);
}

} // namespace zuvtest
