/*
 * Turns the first argument into a request, the request into a text, and writes that text to
 * standard output. The arguments come in as parameters because main asks here before it calls
 * SetCommandLine; an empty result lets it go on to choose a display.
 */
#include "Usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Log.h"
#include "Translation.h"

TInformationRequest InformationRequest(int argc, const char* const* argv)
{
    // argc is 1 when the program is run bare; the view below must not be built from a null
    // pointer.
    if (argc < 2 || !argv[1])
        return TInformationRequest::None;
    const std::string_view first = argv[1];
    if (first == "--help")
        return TInformationRequest::Help;
    if (first == "--version")
        return TInformationRequest::Version;
    return TInformationRequest::None;
}

std::string InformationText(TInformationRequest request)
{
    // Anything but Version gets the usage, None too, so the caller sorts None out first.
    if (request == TInformationRequest::Version)
        return std::string("qelm.scr ") + QELM_VERSION + "\n";
    return Tr("Usage",
              "使い方: qelm.scr [/s | /c | /p ウィンドウ | /a [ウィンドウ] | -root | --help | --version]\n"
              "  /s               全画面でスクリーンセーバーを動かします (ほかの文字でも同じです)\n"
              "  /c、引数なし     設定ダイアログを開きます\n"
              "  /p ウィンドウ    X11 のウィンドウの中にプレビューを描きます\n"
              "                   (ウィンドウは 10 進数、または 0x に続く 16 進数)\n"
              "  /a [ウィンドウ]  スクリーンセーバーのパスワードを設定、変更、削除します\n"
              "  -root            XSCREENSAVER_WINDOW のウィンドウに描きます (ないときは /s と同じです)\n"
              "  --help           この説明を表示して終わります\n"
              "  --version        バージョンを表示して終わります\n"
              "モードは最初の引数の 2 文字目で、大文字と小文字を区別しません (/s、-s、-S は同じです)。\n");
}

std::optional<int> AnswerInformationRequest(int argc, const char* const* argv)
{
    const TInformationRequest request = InformationRequest(argc, argv);
    if (request == TInformationRequest::None)
        return std::nullopt;
    const std::string text = InformationText(request);
    // stdout is buffered, so a full disk may show only at the flush; without it the status could
    // be 0 for a lost text.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        LogLine(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}
