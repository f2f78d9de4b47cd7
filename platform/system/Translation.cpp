#include "Translation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>
#include <array>
#include <cstdlib>

#include "Log.h"

namespace {

// The value of the first of the variables that is set and not empty.
std::string_view MessagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

// The language part of a locale name: "ja" of "ja_JP.UTF-8", "C" of "C.UTF-8".
std::string_view LanguageOf(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }

// The English texts, asked afresh at every lookup whether they apply, so that a process (or a
// test) that changes its locale variables sees the change.
class EnglishTranslator : public QTranslator {
public:
    EnglishTranslator()
    {
        if (!english_.load(QStringLiteral(":/i18n/qelm_en.qm")))
            LogLine("the English texts are missing from this build; showing the Japanese ones");
    }

    bool isEmpty() const override { return english_.isEmpty(); }

    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        if (UsesJapaneseTexts())
            return {};
        return english_.translate(context, source, disambiguation, n);
    }

private:
    QTranslator english_;
};

EnglishTranslator& Translator()
{
    static EnglishTranslator translator;
    return translator;
}

}  // namespace

bool UsesJapaneseTexts()
{
    std::string_view language = LanguageOf(MessagesLocale());
    return language.empty() || language == "C" || language == "POSIX" || language == "ja" || language == "japanese";
}

std::string Tr(const char* context, const char* source)
{
    QString text = Translator().translate(context, source);
    return text.isEmpty() ? std::string(source) : text.toStdString();
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args)
{
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const bool isArgument =
            text[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < args.size();
        if (isArgument) {
            filled += args.begin()[next - '1'];
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

void InstallTranslation()
{
    // The application may be made anew (tests); the translator follows the one
    // that runs.
    static QPointer<QCoreApplication> installedIn;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || installedIn == application)
        return;
    QCoreApplication::installTranslator(&Translator());
    installedIn = application;
}

std::string LongDate(int year, int month, int day)
{
    static constexpr std::array<const char*, 12> Months{"January",   "February", "March",    "April",
                                                        "May",       "June",     "July",     "August",
                                                        "September", "October",  "November", "December"};
    if (UsesJapaneseTexts())
        return FillIn("%1年%2月%3日", {std::to_string(year), std::to_string(month), std::to_string(day)});
    return FillIn("%1 %2 %3", {std::to_string(day), Months.at(std::size_t(month - 1)), std::to_string(year)});
}
