// The texts a user sees: Japanese under a Japanese and under the C locale,
// English under any other, whichever unit produces them.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "Graphics.h"
#include "Locale.h"
#include "SysUtils.h"
#include "TestFiles.h"
#include "Translation.h"

namespace {

// Runs the text-producing functions under chosen locale variables and compares what they return
// with exact Japanese or English strings. ScopedLocale sets the variables for one pass of a loop,
// so it has to stand before the call under test. The first test settles which language a set of
// variables means; the message and date tests then rely on that choice. FillIn is tried on its
// own, without a locale, and the last test reads the translation source file as XML to compare
// each text with its translation.
TEST(TranslationTest, TheMessagesLocaleDecidesTheLanguage)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},
        {nullptr, nullptr, "", true},
        {nullptr, nullptr, "C", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "POSIX", true},
        {nullptr, nullptr, "ja_JP.UTF-8", true},
        {nullptr, nullptr, "ja_JP.eucJP", true},
        {nullptr, nullptr, "ja", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "de_DE.UTF-8", false},
        {nullptr, nullptr, "jv_ID", false},
        // LC_ALL before LC_MESSAGES before LANG; an empty one does not count.
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
        {"en_US.UTF-8", nullptr, "ja_JP.UTF-8", false},
        {nullptr, "C", "de_DE.UTF-8", true},
        {nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", false},
        {"", "", "de_DE.UTF-8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") + " LC_MESSAGES=" +
                     (c.lcMessages ? c.lcMessages : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
        ScopedLocale locale(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(UsesJapaneseTexts(), c.japanese);
    }
}

// The message of an exception that the action raises.
std::string MessageOf(const std::function<void()>& action)
{
    // Only Exception and what derives from it is caught; anything else passes through to the test
    // framework.
    try {
        action();
    } catch (const Exception& error) {
        return error.Message();
    }
    // Equals no expected text, so an action that raises nothing fails the comparison instead of
    // passing unseen.
    return "(no exception)";
}

TEST(TranslationTest, MessagesFollowTheLocale)
{
    TempDir temp;
    // This file exists, so only its extension can be refused. The missing one below has an
    // accepted extension and gets as far as being opened.
    const std::string unknownKind = temp.File("notes.txt");
    WriteFile(unknownKind, "text");
    const std::string missing = temp.File("gone.jpg");

    struct Producer {
        const char* name;
        // Runs anew under each locale. The lambdas hold the two paths by reference, so the paths
        // must outlive the table.
        std::function<void()> action;
        std::string japanese;
        std::string english;
    };
    const Producer producers[] = {
        {"StrToInt", [] { StrToInt("12a"); }, "'12a' は整数ではありません", "'12a' is not a valid integer value"},
        {"a picture of another kind", [&] { LoadPictureFile(unknownKind, PictureRequest()); },
         "この種類の画像ファイルは扱えません: " + unknownKind + " (拡張子が bmp, jpg, jpeg のどれでもありません)",
         "Cannot show this kind of picture file: " + unknownKind + " (the extension is none of bmp, jpg, jpeg)"},
        {"a missing picture", [&] { LoadPictureFile(missing, PictureRequest()); },
         "画像ファイルを開けません: " + missing + " (No such file or directory)",
         "Cannot open the picture file: " + missing + " (No such file or directory)"},
    };
    struct Locale {
        const char* lang;
        bool japanese;
    };
    const Locale locales[] = {
        {"ja_JP.UTF-8", true}, {"C", true}, {nullptr, true}, {"en_US.UTF-8", false}, {"de_DE.UTF-8", false},
    };
    // Three Japanese locales come before the two English ones in one process, so a text kept from
    // the first call would fail at en_US.
    for (const Locale& l : locales) {
        ScopedLocale locale(l.lang);
        for (const Producer& p : producers) {
            SCOPED_TRACE(std::string(p.name) + " under LANG=" + (l.lang ? l.lang : "(unset)"));
            EXPECT_EQ(MessageOf(p.action), l.japanese ? p.japanese : p.english);
        }
    }
}

TEST(TranslationTest, FillInReplacesEachPlaceholderOnce)
{
    struct Case {
        const char* text;
        std::initializer_list<std::string_view> args;
        const char* filled;
    };
    // The fourth case tells one pass from several: replacing %1 and then %2 over the result would
    // turn "%1 and %2" with "%2" and "x" into "x and x", not "%2 and x".
    const Case cases[] = {
        {"%1 への書き込みに失敗しました: %2 (%3)", {"a", "b", "c"}, "a への書き込みに失敗しました: b (c)"},
        {"%2 then %1", {"one", "two"}, "two then one"},
        // An argument is never read again for placeholders.
        {"'%1' は整数ではありません", {"%1%2"}, "'%1%2' は整数ではありません"},
        {"%1 and %2", {"%2", "x"}, "%2 and x"},
        // Placeholders without an argument, and lone percent signs, stay.
        {"%1 %3 %0 %", {"a"}, "a %3 %0 %"},
        {"100%", {"a"}, "100%"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FillIn(c.text, c.args), c.filled);
    }
}

// A caption's date, written as the messages locale writes dates.
TEST(TranslationTest, DatesAreWrittenAsTheLocaleWritesThem)
{
    // Day and month carry no leading zero: 2026, 1, 5 gives 2026年1月5日. The English form puts the
    // day first under en_US too, and de_DE gets English month names.
    const struct {
        const char* lang;
        int year, month, day;
        const char* written;
    } cases[] = {
        {"ja_JP.UTF-8", 2026, 12, 16, "2026年12月16日"},   {"C", 2026, 1, 5, "2026年1月5日"},
        {"en_GB.UTF-8", 2026, 12, 16, "16 December 2026"}, {"en_US.UTF-8", 1999, 1, 2, "2 January 1999"},
        {"de_DE.UTF-8", 2024, 2, 29, "29 February 2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        ScopedLocale locale(c.lang);
        EXPECT_EQ(LongDate(c.year, c.month, c.day), c.written);
    }
}

// A set, so order and repetition do not count: "%2 then %1" matches a source with %1 before %2,
// while a dropped or added number does not match.
QSet<QString> PlaceholdersOf(const QString& text)
{
    QSet<QString> found;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// The shipped translations: each finished, not empty, and with the placeholders
// of its source.
TEST(TranslationTest, EveryTranslationIsFinishedAndKeepsItsPlaceholders)
{
    QFile file(QStringLiteral(QELM_SOURCE_DIR "/resources/qelm_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    int messages = 0;
    // atEnd() is also true after a parse error, so the loop ends on a broken file as well;
    // hasError() below tells the two apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            // Kept until the translation that follows it in the same message, so the source
            // element has to come first.
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            SCOPED_TRACE(source.toStdString());
            ++messages;
            // Read before readElementText(), which moves the reader on to the end tag, where the
            // attributes are gone. A finished translation has no type; an unfinished or obsolete
            // one names its state there.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            EXPECT_TRUE(type.isEmpty()) << type.toStdString();
            const QString translation = xml.readElementText();
            EXPECT_FALSE(translation.isEmpty());
            EXPECT_EQ(PlaceholdersOf(translation), PlaceholdersOf(source)) << translation.toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Without this a file with no translation at all would pass, since the checks in the loop
    // would never run.
    EXPECT_GT(messages, 0);
}

}  // namespace
