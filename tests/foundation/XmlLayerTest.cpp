/*
 * Checks the XML layer from both ends: what loading accepts and refuses, and what saving and
 * streaming write. The loading tests feed small literals to a fresh TXMLDocument and compare
 * nodes, or the message and position of the EXMLError. The writing tests build the same content
 * twice, once as a node tree and once through TXMLStreamWriter, and demand equal bytes or equal
 * parsed values. The tree output serves as the reference, so a change in its layout has to be
 * matched by the streaming writer. Tests share no documents, and files go to new temporary
 * folders.
 */
#include "foundation/Exceptions.h"
#include "foundation/XmlLayer.h"
#include "foundation/XmlText.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

TEST(XmlLayer, ReadsChildrenAttributesAndText)
{
    TXMLDocument doc;
    // The text of ap:Topic is split between plain text and a CDATA section, so Text() has to join
    // both into "x<y>". The elements b and B differ only in case and have to stay two children,
    // which with ap:Topic gives the count of 3.
    doc.LoadFromString(QStringLiteral("<ap:Map a=\"1\" empty=\"\"><ap:Topic>x<![CDATA[<y>]]></ap:Topic>"
                                      "<b/><B/></ap:Map>"));
    TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), QStringLiteral("ap:Map"));
    EXPECT_EQ(root.Child(QStringLiteral("ap:Topic")).Text(), QStringLiteral("x<y>"));
    // Child() compares names exactly, while ChildCI() ignores case and still returns the node
    // under its own spelling.
    EXPECT_TRUE(root.Child(QStringLiteral("ap:topic")).IsNull());
    EXPECT_EQ(root.ChildCI(QStringLiteral("AP:TOPIC")).NodeName(), QStringLiteral("ap:Topic"));
    // An attribute that is present but empty yields a value holding an empty string; a missing one
    // yields no value at all. Callers can tell the two apart only through has_value().
    EXPECT_EQ(root.Attribute(QStringLiteral("empty")), QString());
    EXPECT_FALSE(root.Attribute(QStringLiteral("missing")).has_value());
    EXPECT_EQ(root.ChildCount(), 3);
    // An absent child reads as empty and does not change the document.
    TXMLNode absent = root.Child(QStringLiteral("none"));
    EXPECT_EQ(absent.Text(), QString());
    EXPECT_EQ(absent.ChildCount(), 0);
    EXPECT_EQ(root.ChildCount(), 3);
}

TEST(XmlLayer, BadInputGivesClearErrors)
{
    // The nested case closes each tag it opens, so it is well formed and its depth, five levels
    // beyond kMaxXMLDepth, is the one reason to refuse it. The name in each pair is printed when
    // the expected exception does not come.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"mismatched tags", "<a><b></a>"},
        {"empty input", ""},
        {"text only", "hello"},
        {"deep nesting", QByteArray("<a>").repeated(kMaxXMLDepth + 5) + QByteArray("</a>").repeated(kMaxXMLDepth + 5)},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nonsense\"?><a/>"},
    };
    for (const auto &c : cases) {
        TXMLDocument doc;
        EXPECT_THROW(doc.LoadFromBytes(c.second), EXMLError) << c.first;
    }
    TXMLDocument doc;
    try {
        // The closing tag that does not match stands after the line break, so the message has to
        // count lines from 1 and name the second.
        doc.LoadFromBytes("<a>\n<b></a>");
        FAIL();
    } catch (const EXMLError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2"))) << e.Message().toStdString();
    }
}

// What the parser would take without a word and a reader would never see: a second document
// after the first, text outside the root, the second value of an attribute.
TEST(XmlLayer, InputTheParserWouldDropIsRefusedWithItsPosition)
{
    // The tag is left open with 40 distinct attributes, n0 to n39, so that each use below can add
    // its own ending: two repeated names for a refusal, or a plain close for a valid element.
    QByteArray manyAttributes = "<a";
    for (int i = 0; i < 40; ++i)
        manyAttributes += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    const struct
    {
        // Positions count from 1 and point at the first offending character, past any leading
        // white space. In the attribute case the second x follows two spaces, "<b", and two
        // attributes with their spaces, which makes it column 18. In the long case a space follows
        // the existing text, so the repeated n7 starts at its size plus 2; n7 is reported rather
        // than n3 because its repeat comes first.
        QByteArray input;
        QString message;
    } refused[] = {
        {"<?xml version=\"1.0\"?>\n<a>1</a>\n<?xml version=\"1.0\"?>\n<a>2</a>\n",
         QStringLiteral("Content after the document element (line 3, column 1)")},
        {"<a/>\n  <b>lost</b>", QStringLiteral("Content after the document element (line 2, column 3)")},
        {"<a/>\n\n lost text", QStringLiteral("Content after the document element (line 3, column 2)")},
        {"<a/><![CDATA[lost]]>", QStringLiteral("Content after the document element (line 1, column 5)")},
        {"lost <a/>", QStringLiteral("Text before the document element (line 1, column 1)")},
        {"<a>\n  <b x=\"1\" y=\"2\" x=\"3\"/></a>", QStringLiteral("Attribute \"x\" given twice (line 2, column 18)")},
        {manyAttributes + " n7=\"again\" n3=\"again\"/>",
         QStringLiteral("Attribute \"n7\" given twice (line 1, column %1)").arg(manyAttributes.size() + 2)},
    };
    for (const auto &c : refused) {
        // Both white space modes have to give the same message, since keeping or dropping blank
        // text must not shift a position or hide stray content.
        for (const bool keepWhiteSpace : {false, true}) {
            TXMLDocument doc;
            try {
                doc.LoadFromBytes(c.input, keepWhiteSpace);
                ADD_FAILURE() << "taken: " << c.input.constData();
            } catch (const EXMLError &e) {
                EXPECT_EQ(e.Message().toStdString(), c.message.toStdString()) << c.input.constData();
            }
            // A refused load must leave no root behind, so a caller that catches the error cannot
            // go on with half a document.
            EXPECT_TRUE(doc.DocumentElement().IsNull());
        }
    }
    // What may stand outside the root, and attributes whose names only look alike.
    const QByteArray taken[] = {
        "\n<!-- before --><?pi x?>\n<a N=\"1\" n=\"2\" n:x=\"3\"/>\n<!-- after -->\n<?pi y?>\n  \n",
        manyAttributes + "/>",
    };
    // Comments, processing instructions and blank lines are allowed around the root, even when
    // white space is kept. N, n and n:x count as three names, so the check for repeats has to
    // compare case and prefix too.
    for (const QByteArray &input : taken) {
        for (const bool keepWhiteSpace : {false, true}) {
            TXMLDocument doc;
            EXPECT_NO_THROW(doc.LoadFromBytes(input, keepWhiteSpace)) << input.constData();
            EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("a"));
        }
    }
}

TEST(XmlLayer, TranscodesDeclaredSingleByteEncodings)
{
    TXMLDocument doc;
    // Byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so this value
    // shows that the declared encoding is really used. The byte 0xE9 alone would read as é in
    // both.
    doc.LoadFromBytes(QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a t=\"caf\xe9 \x80\"/>"));
    EXPECT_EQ(doc.DocumentElement().AttributeOr(QStringLiteral("t")), QStringLiteral("café €"));
}

TEST(XmlLayer, DoesNotExpandEntitiesOfADocumentType)
{
    TXMLDocument doc;
    // The entity is declared inside the document itself, so a parser that processed the internal
    // subset would put its value into the text. The test fixes only that the value does not
    // appear, not what stands in its place.
    doc.LoadFromBytes("<!DOCTYPE a [<!ENTITY e \"EXPANDED\">]><a>&e;</a>");
    EXPECT_FALSE(doc.DocumentElement().Text().contains(QStringLiteral("EXPANDED")));
}

TEST(XmlLayer, WritesUTF8WithDeclarationAndReplacesFilesWhole)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("Ostrivanplanner-xml"));
    root.SetAttribute(QStringLiteral("ver"), QStringLiteral("1.2"));
    // The text mixes Cyrillic with characters that need escaping, so the round trip through the
    // file checks both the UTF-8 encoding and the escaping.
    root.AddChild(QStringLiteral("t")).SetText(QStringLiteral("Привет & <ok>"));
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/out.xml");
    doc.SaveToFile(path);
    const QByteArray bytes = zuvtest::ReadFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    TXMLDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.DocumentElement().Child(QStringLiteral("t")).Text(), QStringLiteral("Привет & <ok>"));
    // A target in a missing folder fails cleanly.
    EXPECT_THROW(doc.SaveToFile(zuvtest::NewTempDir() + QStringLiteral("/no/such/dir/x.xml")), EFileError);
}

namespace {

// Writes aFrom's element children the way a tree writer does: each element without its "sub"
// children first, then those as its streamed children.
void StreamChildren(TXMLStreamWriter &aWriter, const pugi::xml_node &aFrom, int aDepth, bool bSubsOnly)
{
    // The source tree is only read. The result has the source's order only if the "sub" children
    // come after their siblings, as they do in the test data.
    for (pugi::xml_node c = aFrom.first_child(); c; c = c.next_sibling()) {
        if (bSubsOnly && std::string(c.name()) != "sub")
            continue;
        // The copy lives in a document of its own, made anew for each element, so removing
        // children from it leaves the source whole. It stays alive until the element has been
        // closed, after the nested call returns.
        pugi::xml_document shell;
        pugi::xml_node own = shell.append_copy(c);
        // child() finds the first match among direct children and gives an empty node when none is
        // left, which ends the loop. A "sub" deeper down, inside another child, stays in the copy.
        while (pugi::xml_node sub = own.child("sub"))
            own.remove_child(sub);
        // The source node is asked here, because the copy has already lost its "sub" children.
        if (c.child("sub")) {
            aWriter.OpenElement(TXMLNode(own), aDepth);
            // OpenElement has been given the other children with the copy, so only the "sub" ones
            // may follow; passing false would write the rest twice. For <t
            // c="a"><f>1</f><sub/></t> the copy holds f, and the nested call adds the sub one
            // level deeper.
            StreamChildren(aWriter, c, aDepth + 1, true);
            aWriter.CloseElement();
        } else {
            aWriter.WriteNode(TXMLNode(own), aDepth);
        }
    }
}

} // namespace

// Compares a document saved in one go with the same document whose one element gets its children
// from a callback during saving. The cases cover a hole with no children at all, with attributes
// to escape, with a child of its own that must come first, and nested deep enough for indentation
// to matter.
TEST(XmlLayer, StreamedPartsGiveTheTextOfTheWholeDocument)
{
    struct Case
    {
        const char *Document; // "<hole/>" marks the element whose children are streamed
        const char *Children;
    } cases[] = {
        {"<r ver=\"1\"><hole/><after a=\"x\">t</after></r>", ""},
        {"<r><hole k=\"&lt;&amp;\"/></r>", "<sub/><c x=\"1\"/>"},
        {"<r><before/><hole><own>1</own></hole><after/></r>",
         "<t c=\"a\"><f>1</f><sub><t c=\"b\"/></sub><sub/></t><t c=\"&quot;\"><sub><f>\xD0\x9F</f></sub></t>"},
        {"<r><a><b><hole/></b><c/></a></r>", "<t><sub><t><sub/></t></sub></t><e>x &amp; y</e>"},
    };
    // The text is tried with and without an XML declaration, since the streamed file has to treat
    // the start of the document just as the whole one does.
    for (const bool declared : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Document);
            const QByteArray text = (declared ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") : QByteArray())
                                    + c.Document;
            TXMLDocument children;
            // The wrapper element c gives the fragment the single root that a document must have;
            // only its children are used.
            children.LoadFromString(QStringLiteral("<c>") + QString::fromUtf8(c.Children) + QStringLiteral("</c>"));

            // The whole document built in memory and saved.
            TXMLDocument whole;
            whole.LoadFromBytes(text);
            pugi::xml_node hole = whole.Raw().find_node([](pugi::xml_node n) { return std::string(n.name()) == "hole"; });
            // Appending puts the copies after any child the hole already has, which is the order
            // the streamed file has to reproduce.
            for (pugi::xml_node child = children.DocumentElement().Raw().first_child(); child; child = child.next_sibling())
                hole.append_copy(child);
            const QString wholePath = zuvtest::NewTempDir() + QStringLiteral("/whole.xml");
            whole.SaveToFile(wholePath);

            TXMLDocument frame;
            frame.LoadFromBytes(text);
            const pugi::xml_node frameHole =
                frame.Raw().find_node([](pugi::xml_node n) { return std::string(n.name()) == "hole"; });
            const QString path = zuvtest::NewTempDir() + QStringLiteral("/streamed.xml");
            // The node passed must belong to the frame, whose own hole stays unfilled. The
            // callback receives the depth for the streamed children and hands it on, so their
            // indentation follows the place of the hole.
            frame.SaveToFile(path, TXMLNode(frameHole), [&](TXMLStreamWriter &aWriter, int aDepth) {
                StreamChildren(aWriter, children.DocumentElement().Raw(), aDepth, false);
            });
            EXPECT_EQ(zuvtest::ReadFile(path).toStdString(), whole.SaveToBytes().toStdString());
            // Saving to a file and to memory must agree as well, otherwise the comparison above
            // would hold for only one of the two ways.
            EXPECT_EQ(zuvtest::ReadFile(wholePath).toStdString(), whole.SaveToBytes().toStdString());
        }
    }
}

TEST(XmlLayer, DirectMarkupPrintsAsTheSameElementsWould)
{
    QString ascii;
    // Starts at 1 because NUL has a value of its own below. The range takes in the control
    // characters, tab, line breaks and all the ASCII characters that markup has to escape.
    for (char16_t c = 1; c < 128; ++c)
        ascii += QChar(c);
    const QString values[] = {ascii,
                              QString(),
                              QStringLiteral("\u041F\u0440\u0438 \U0001F600 <&>\"'"),
                              QStringLiteral("cut") + QChar(0) + QStringLiteral("here"),
                              QString(QChar(0xD800)) + QStringLiteral("lone"),
                              QStringLiteral("a\r\nb\tc")};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("root"));
        TXMLNode task = root.AddChild("task");
        task.SetAttribute("a", value);
        task.SetAttribute("b", value + value);
        task.AddChild("text").SetText(value);
        task.AddChild("list").AddChild("item").SetText(value);
        task.AddChild("empty");
        root.AddChild("bare").SetAttribute("a", value);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TXMLStreamWriter writer(buffer);
        // Depth 1 stands for a child of the root. The writer is never given the root, so the
        // depths are passed as if it were there, and the calls follow the order in which the tree
        // was built above.
        writer.StartElement("task", 1);
        writer.AddAttribute("a", value);
        writer.AddAttribute("b", value + value);
        writer.TextElement("text", value, 2);
        writer.StartElement("list", 2);
        writer.TextElement("item", value, 3);
        writer.CloseElement();
        // Closing right after starting, with nothing between, has to print the same as a tree
        // element that has no content.
        writer.StartElement("empty", 2);
        writer.CloseElement();
        writer.CloseElement();
        writer.StartElement("bare", 1);
        writer.AddAttribute("a", value);
        writer.CloseElement();
        // The buffer is compared only after a successful flush, since until then output may still
        // be held in the writer.
        ASSERT_TRUE(writer.Flush());

        // The root's children as the whole document prints them.
        std::string expected = doc.SaveToBytes().toStdString();
        const std::string start = "<root>\n", end = "</root>\n";
        ASSERT_TRUE(expected.ends_with(end));
        // Cutting off the closing tag and everything up to the end of the opening line leaves just
        // the children, with their indentation, as the writer produced them.
        expected = expected.substr(0, expected.size() - end.size());
        expected = expected.substr(expected.find(start) + start.size());
        EXPECT_EQ(buffer.data().toStdString(), expected);
    }
}

TEST(XmlLayer, NameTablesFindTheFirstOfEachNameExactly)
{
    TXMLDocument doc;
    // A comment and a lower-case element stand before the first Note, and a second Note follows
    // it, so a loose comparison or taking the last match would give a wrong result.
    doc.LoadFromString(QStringLiteral("<r Note=\"a\" note=\"b\" Note2=\"c\"><!-- Note --><note>x</note><Note>1</Note>"
                                      "<Note>2</Note>text<Due/></r>"));
    // The position in this list is the index used in both tables: 0 for Note, 1 for Due, 2 for
    // Missing, 3 for Note2. Reordering the names changes the numbers below.
    static constexpr const char *names[] = {"Note", "Due", "Missing", "Note2"};
    const TXMLNameSet set(names);
    EXPECT_EQ(set.IndexOf("Note2"), 3);
    // An unknown name gives -1, also when it differs only in case or is longer than every name in
    // the set.
    EXPECT_EQ(set.IndexOf("note"), -1);
    EXPECT_EQ(set.IndexOf("A-name-longer-than-any"), -1);

    const TXMLChildTable children(doc.DocumentElement(), set);
    EXPECT_EQ(children[0].Text(), QStringLiteral("1"));
    EXPECT_FALSE(children[1].IsNull());
    EXPECT_TRUE(children[2].IsNull());
    // Note2 exists only as an attribute and Due only as an element, so each table must leave the
    // other's entry empty.
    EXPECT_TRUE(children[3].IsNull());

    const TXMLAttributeTable attributes(doc.DocumentElement(), set);
    EXPECT_EQ(attributes.Value(0), QStringLiteral("a"));
    EXPECT_FALSE(attributes.Value(1).has_value());
    EXPECT_EQ(attributes.Value(3), QStringLiteral("c"));
}

TEST(XmlLayer, CharactersXMLCannotHoldAreLeftOutOfEveryTextWritten)
{
    const struct
    {
        const char *Name;
        // LeftOut lists the dropped characters in order and with repeats, as the two escapes show.
        // In the surrogate case the last two units stand low before high, so they form no pair and
        // both go.
        QString Text, Written, LeftOut;
    } cases[] = {
        {"bell", QStringLiteral("Ring\u0007 me"), QStringLiteral("Ring me"), QStringLiteral("\u0007")},
        {"terminal escapes", QStringLiteral("\u001B[1mbold\u001B[0m"), QStringLiteral("[1mbold[0m"),
         QStringLiteral("\u001B\u001B")},
        {"NUL keeps what follows", QStringLiteral("cut") + QChar(0) + QStringLiteral("here"),
         QStringLiteral("cuthere"), QString(QChar(0))},
        {"tab and line breaks stay", QStringLiteral("a\tb\nc\r\nd"), QStringLiteral("a\tb\nc\r\nd"), QString()},
        {"C1 controls stay", QStringLiteral("x\u0085y\u009F"), QStringLiteral("x\u0085y\u009F"), QString()},
        {"non-characters", QStringLiteral("\uFFFEa\uFFFF\uFFFD"), QStringLiteral("a\uFFFD"),
         QStringLiteral("\uFFFE\uFFFF")},
        {"pairs stay, lone surrogates go",
         QStringLiteral("\U0001F600") + QChar(0xD800) + QStringLiteral("z") + QChar(0xDE00) + QChar(0xD83D),
         QStringLiteral("\U0001F600z"), QString(QChar(0xD800)) + QChar(0xDE00) + QChar(0xD83D)},
    };
    // What a strict XML 1.0 reader finds as the attribute "a" and the text of "t".
    const auto strictRead = [](const QByteArray &aXML, QString &aAttribute, QString &aText) {
        QXmlStreamReader reader(aXML);
        while (!reader.atEnd()) {
            // Attributes can be read only at a start tag, so other tokens are skipped. An error
            // also ends the loop, and its text is returned; an empty result means the XML was well
            // formed.
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.attributes().hasAttribute(QStringLiteral("a")))
                aAttribute = reader.attributes().value(QStringLiteral("a")).toString();
            if (reader.name() == QStringLiteral("t"))
                aText = reader.readElementText();
        }
        return reader.hasError() ? reader.errorString() : QString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HoldsNonXMLCharacters(c.Text), !c.LeftOut.isEmpty());
        QString leftOut;
        EXPECT_EQ(XMLWritableText(c.Text, &leftOut), c.Written);
        EXPECT_EQ(leftOut, c.LeftOut);

        // The scope is opened before the first text is set and anew for each case, so its list
        // holds just what this case lost.
        TXMLLeftOutCharacters scope;
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("root"));
        root.SetAttribute("a", c.Text);
        root.AddChild("t").SetText(c.Text);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TXMLStreamWriter writer(buffer);
        // The declaration is written by hand, because the writer adds none of its own.
        writer.WriteText("<?xml version=\"1.0\"?>\n");
        writer.StartElement("root", 0);
        writer.AddAttribute("a", c.Text);
        writer.TextElement("t", c.Text, 1);
        writer.CloseElement();
        ASSERT_TRUE(writer.Flush());

        // Both outputs go through the same strict reader, which would report an error on a
        // forbidden character that had slipped through.
        for (const QByteArray &written : {doc.SaveToBytes(), buffer.data()}) {
            QString attribute, text;
            EXPECT_EQ(strictRead(written, attribute, text), QString()) << written.toStdString();
            EXPECT_EQ(attribute, c.Written);
            // A parser reads a line break written as CR LF in element text as LF.
            EXPECT_EQ(text, QString(c.Written).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        // Each text is named to the scope where it was written, with what it lost.
        QStringList named;
        for (const TXMLLeftOutCharacters::TItem &item : scope.Items())
            named << item.Name + QLatin1Char('=') + item.Text + QLatin1Char('/') + NonXMLCharactersText(item.LeftOut);
        const QString each = QStringLiteral("=%1/%2").arg(c.Written, NonXMLCharactersText(c.LeftOut));
        // The tree calls come first and the stream calls second, each with "a" before "t", hence
        // four entries in that order. Saving the tree adds no further entry, and a text that lost
        // nothing is not listed.
        EXPECT_EQ(named, c.LeftOut.isEmpty() ? QStringList()
                                             : QStringList({"a" + each, "t" + each, "a" + each, "t" + each}));
    }
    // The readable form names each character once, in order of first appearance, although U+0007
    // occurs twice.
    EXPECT_EQ(NonXMLCharactersText(QStringLiteral("\u0007\u001B\u0007")), QStringLiteral("U+0007, U+001B"));
}
