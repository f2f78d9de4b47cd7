<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>BmpFile</name>
    <message>
        <source>ビットマップが正しくありません</source>
        <translation>Invalid bitmap</translation>
    </message>
    <message>
        <source>ヘッダーが途中で切れています</source>
        <translation>the header is cut short</translation>
    </message>
    <message>
        <source>対応していない形式のヘッダーです (%1 バイト)</source>
        <translation>unsupported header (%1 bytes)</translation>
    </message>
    <message>
        <source>対応していない色数です (%1 ビット)</source>
        <translation>unsupported colour depth (%1 bits)</translation>
    </message>
    <message>
        <source>対応していない圧縮形式です (%1)</source>
        <translation>unsupported compression (%1)</translation>
    </message>
    <message>
        <source>色の数が正しくありません (%1)</source>
        <translation>invalid number of colours (%1)</translation>
    </message>
    <message>
        <source>幅または高さが正しくありません: %1 × %2</source>
        <translation>invalid width or height: %1 × %2</translation>
    </message>
    <message>
        <source>画素データが途中で切れています</source>
        <translation>the pixel data is cut short</translation>
    </message>
    <message>
        <source>BMP ファイルではありません</source>
        <translation>not a BMP file</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>スクリーン セーバーのパスワードを変更します。</source>
        <translation>Change the screen saver password.</translation>
    </message>
    <message>
        <source>古いパスワード:</source>
        <translation>Old password:</translation>
    </message>
    <message>
        <source>新しいパスワード:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>新しいパスワードの確認:</source>
        <translation>Confirm new password:</translation>
    </message>
    <message>
        <source>%1。新しいパスワードを設定すると、置き換えます。</source>
        <translation>%1. A new password replaces it.</translation>
    </message>
    <message>
        <source>古いパスワードが違います。</source>
        <translation>The old password is wrong.</translation>
    </message>
    <message>
        <source>新しいパスワードが一致しません。</source>
        <translation>The new passwords do not match.</translation>
    </message>
</context>
<context>
    <name>ColourProfile</name>
    <message>
        <source>大きすぎます</source>
        <translation>too large</translation>
    </message>
    <message>
        <source>読めません</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>sRGB に変換できません</source>
        <translation>cannot be converted to sRGB</translation>
    </message>
    <message>
        <source>色プロファイルを無視します (%1): %2</source>
        <translation>Colour profile ignored (%1): %2</translation>
    </message>
</context>
<context>
    <name>DialogStyle</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileCtrl</name>
    <message>
        <source>ディレクトリに移動できません: %1</source>
        <translation>Cannot change to the folder: %1</translation>
    </message>
</context>
<context>
    <name>Forms</name>
    <message>
        <source>親ウィンドウが見つかりません: %1</source>
        <translation>Parent window not found: %1</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>Out of memory</translation>
    </message>
</context>
<context>
    <name>Graphics</name>
    <message>
        <source>ビットマップのメモリを確保できません (%1 × %2 画素)</source>
        <translation>Cannot allocate memory for the bitmap (%1 × %2 pixels)</translation>
    </message>
    <message>
        <source>ビットマップのメモリを確保できません</source>
        <translation>Cannot allocate memory for the bitmap</translation>
    </message>
</context>
<context>
    <name>HeifFile</name>
    <message>
        <source>%1 の読み込みに失敗しました</source>
        <translation>Cannot read the %1 file</translation>
    </message>
    <message>
        <source>%1 ファイルではありません</source>
        <translation>not a %1 file</translation>
    </message>
    <message>
        <source>大きさが正しくありません: %1 × %2</source>
        <translation>invalid size: %1 × %2</translation>
    </message>
    <message>
        <source>画素がありません</source>
        <translation>no pixels</translation>
    </message>
</context>
<context>
    <name>IniFiles</name>
    <message>
        <source>%1 への書き込みに失敗しました: %2 (%3)</source>
        <translation>Writing to %1 failed: %2 (%3)</translation>
    </message>
</context>
<context>
    <name>JpegFile</name>
    <message>
        <source>JPEG の読み込みに失敗しました</source>
        <translation>Cannot read the JPEG file</translation>
    </message>
    <message>
        <source>スキャンが多すぎます (上限は %1)</source>
        <translation>too many scans (the limit is %1)</translation>
    </message>
</context>
<context>
    <name>JxlFile</name>
    <message>
        <source>%1 の読み込みに失敗しました</source>
        <translation>Cannot read the %1 file</translation>
    </message>
    <message>
        <source>%1 ファイルではありません</source>
        <translation>not a %1 file</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています</source>
        <translation>the file is cut short</translation>
    </message>
    <message>
        <source>壊れているか、対応していない内容です</source>
        <translation>damaged, or content that is not supported</translation>
    </message>
    <message>
        <source>画素がありません</source>
        <translation>no pixels</translation>
    </message>
</context>
<context>
    <name>PasswordCheck</name>
    <message>
        <source>%1。パスワードは設定されていないものとして閉じます</source>
        <translation>%1; closing as if no password were set</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>パスワードが違います。</source>
        <translation>Wrong password.</translation>
    </message>
    <message>
        <source>パスワード:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>スクリーン セーバーのパスワードを入力してください。</source>
        <translation>Enter the screen saver password.</translation>
    </message>
    <message>
        <source>パスワードが違います。あと %1 秒お待ちください。</source>
        <translation>Wrong password. Wait %1 s.</translation>
    </message>
    <message>
        <source>パスワードを確かめています…</source>
        <translation>Checking the password…</translation>
    </message>
</context>
<context>
    <name>PasswordStore</name>
    <message>
        <source>パスワードのハッシュを作れません (メモリが足りません)</source>
        <translation>Cannot make the password hash (out of memory)</translation>
    </message>
    <message>
        <source>シンボリック リンクはたどりません</source>
        <translation>symbolic links are not followed</translation>
    </message>
    <message>
        <source>パスワードのハッシュにしては大きすぎます</source>
        <translation>too large for a password hash</translation>
    </message>
    <message>
        <source>パスワードファイルを使えません: %1 (%2)</source>
        <translation>Cannot use the password file: %1 (%2)</translation>
    </message>
    <message>
        <source>パスワードファイルがシンボリック リンクなので、書き込みません: %1 (リンクを消してから、もう一度設定してください)</source>
        <translation>The password file is a symbolic link, so it is not written: %1 (remove the link, then set the password again)</translation>
    </message>
    <message>
        <source>パスワードを保存できません</source>
        <translation>Cannot save the password</translation>
    </message>
    <message>
        <source>パスワードを削除できません</source>
        <translation>Cannot remove the password</translation>
    </message>
    <message>
        <source>レジストリのキーを開けません: %1</source>
        <translation>Cannot open the registry key: %1</translation>
    </message>
    <message>
        <source>空です</source>
        <translation>it is empty</translation>
    </message>
    <message>
        <source>パスワードのハッシュではありません</source>
        <translation>it is not a password hash</translation>
    </message>
    <message>
        <source>ハッシュの確認に時間かメモリがかかりすぎます (上限は t=%1、m=%2)</source>
        <translation>checking this hash would take too long or too much memory (the limit is t=%1, m=%2)</translation>
    </message>
</context>
<context>
    <name>PictureFile</name>
    <message>
        <source>画像が大きすぎます</source>
        <translation>Picture too large</translation>
    </message>
    <message>
        <source>%1 × %2 画素、上限は %3 画素</source>
        <translation>%1 × %2 pixels, the limit is %3 pixels</translation>
    </message>
    <message>
        <source>画像のメモリを確保できません</source>
        <translation>Cannot allocate memory for the picture</translation>
    </message>
    <message>
        <source>%1 × %2 画素</source>
        <translation>%1 × %2 pixels</translation>
    </message>
    <message>
        <source>画像の読み込みを中止しました: %1</source>
        <translation>Picture loading cancelled: %1</translation>
    </message>
    <message>
        <source>時間がかかりすぎます (処理時間の上限は %1 秒)</source>
        <translation>takes too long (the time limit is %1 s)</translation>
    </message>
    <message>
        <source>画像ファイルを開けません</source>
        <translation>Cannot open the picture file</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>画像ファイルを読めません</source>
        <translation>Cannot read the picture file</translation>
    </message>
</context>
<context>
    <name>PictureLoading</name>
    <message>
        <source>この種類の画像ファイルは扱えません: %1 (拡張子が bmp, jpg, jpeg のどれでもありません)</source>
        <translation>Cannot show this kind of picture file: %1 (the extension is none of bmp, jpg, jpeg)</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>%1 は設定ファイルにしては大きすぎるので、ないものとして読みます (%2 バイトまで)</source>
        <translation>%1 is too large for a settings file and is read as missing (at most %2 bytes)</translation>
    </message>
</context>
<context>
    <name>Qelm</name>
    <message>
        <source>プレビューの親ウィンドウがありません: %1</source>
        <translation>The preview&apos;s parent window does not exist: %1</translation>
    </message>
</context>
<context>
    <name>QtPictureFile</name>
    <message>
        <source>%1 の読み込みに失敗しました</source>
        <translation>Cannot read the %1 file</translation>
    </message>
    <message>
        <source>この種類の画像ファイルは扱えません: %1</source>
        <translation>Cannot show this kind of picture file: %1</translation>
    </message>
    <message>
        <source>この形式を読むプラグインがありません (%1)</source>
        <translation>no plugin reads this format (%1)</translation>
    </message>
    <message>
        <source>%1 ファイルではありません</source>
        <translation>not a %1 file</translation>
    </message>
    <message>
        <source>チャンクの長さがファイルの残りを超えています</source>
        <translation>a chunk is longer than the rest of the file</translation>
    </message>
    <message>
        <source>大きさが読めません: %1</source>
        <translation>cannot read the size: %1</translation>
    </message>
    <message>
        <source>一度に展開する部分が大きすぎます (%1 画素、上限は %2 画素)</source>
        <translation>a part decoded in one go is too large (%1 pixels, at most %2)</translation>
    </message>
</context>
<context>
    <name>Registry</name>
    <message>
        <source>レジストリ値 &apos;%1&apos; がありません: %2 (%3)</source>
        <translation>Registry value &apos;%1&apos; not found: %2 (%3)</translation>
    </message>
    <message>
        <source>レジストリ値 &apos;%1&apos; は整数ではありません: %2 (%3)</source>
        <translation>Registry value &apos;%1&apos; is not an integer: %2 (%3)</translation>
    </message>
    <message>
        <source>レジストリのキーが開かれていません: %1</source>
        <translation>No registry key is open: %1</translation>
    </message>
    <message>
        <source>レジストリへの書き込みに失敗しました: %1 (%2)</source>
        <translation>Writing to the registry failed: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>RegularFile</name>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>SysUtils</name>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
</context>
<context>
    <name>TFormAdvanced</name>
    <message>
        <source>詳細設定</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像の合わせ方</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>そのまま（元の大きさ）</source>
        <translation>As it is (its own size)</translation>
    </message>
    <message>
        <source>画面に収める</source>
        <translation>Fit the screen</translation>
    </message>
    <message>
        <source>画面を埋める（はみ出しは切る）</source>
        <translation>Fill the screen (crop the overflow)</translation>
    </message>
    <message>
        <source>表示順</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>ランダム</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>シャッフル（繰り返しなし）</source>
        <translation>Shuffle (no repeats)</translation>
    </message>
    <message>
        <source>名前順</source>
        <translation>By name</translation>
    </message>
    <message>
        <source>新しい順</source>
        <translation>Newest first</translation>
    </message>
    <message>
        <source>画像ファイル</source>
        <translation>Picture files</translation>
    </message>
    <message>
        <source>サブフォルダも読む</source>
        <translation>Read subfolders too</translation>
    </message>
    <message>
        <source>PNG・GIF・WebP・TIFF なども読む</source>
        <translation>Read PNG, GIF, WebP, TIFF and more</translation>
    </message>
    <message>
        <source>表示時間</source>
        <translation>Hold time</translation>
    </message>
    <message>
        <source>秒（0 は標準の約3秒）</source>
        <translation>seconds (0: about 3, default)</translation>
    </message>
    <message>
        <source>表示時間は、0～3600秒までです。</source>
        <translation>The hold time must be 0 to 3600 seconds.</translation>
    </message>
    <message>
        <source>キャプション</source>
        <translation>Caption</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>撮影日</source>
        <translation>Date taken</translation>
    </message>
    <message>
        <source>ファイル名と撮影日</source>
        <translation>File name and date taken</translation>
    </message>
</context>
<context>
    <name>TFormSetUp</name>
    <message>
        <source>Qelm SetUp</source>
        <translation>Qelm SetUp</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像ファイルディレクトリ</source>
        <translation>Picture folder</translation>
    </message>
    <message>
        <source>画像分割数</source>
        <translation>Tiles per side</translation>
    </message>
    <message>
        <source>速さ</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>画像縮小サイズ</source>
        <translation>Reduction size</translation>
    </message>
    <message>
        <source>縮小あり</source>
        <translation>Reduce</translation>
    </message>
    <message>
        <source>画像分割数は、1～100までです。</source>
        <translation>Tiles per side must be 1 to 100.</translation>
    </message>
    <message>
        <source>速さは、1～20までです。</source>
        <translation>Speed must be 1 to 20.</translation>
    </message>
    <message>
        <source>縮小サイズは、32～640までです。</source>
        <translation>Reduction size must be 32 to 640.</translation>
    </message>
    <message>
        <source>詳細設定</source>
        <translation>Advanced</translation>
    </message>
</context>
<context>
    <name>Usage</name>
    <message>
        <source>使い方: qelm.scr [/s | /c | /p ウィンドウ | /a [ウィンドウ] | -root | --help | --version]
  /s               全画面でスクリーンセーバーを動かします (ほかの文字でも同じです)
  /c、引数なし     設定ダイアログを開きます
  /p ウィンドウ    X11 のウィンドウの中にプレビューを描きます
                   (ウィンドウは 10 進数、または 0x に続く 16 進数)
  /a [ウィンドウ]  スクリーンセーバーのパスワードを設定、変更、削除します
  -root            XSCREENSAVER_WINDOW のウィンドウに描きます (ないときは /s と同じです)
  --help           この説明を表示して終わります
  --version        バージョンを表示して終わります
モードは最初の引数の 2 文字目で、大文字と小文字を区別しません (/s、-s、-S は同じです)。
</source>
        <translation>Usage: qelm.scr [/s | /c | /p window | /a [window] | -root | --help | --version]
  /s               run the screen saver full screen (any other letter does too)
  /c, no argument  open the setup dialog
  /p window        draw a preview inside the X11 window
                   (the window in decimal, or in hexadecimal after 0x)
  /a [window]      set, change or remove the screen-saver password
  -root            draw into the window XSCREENSAVER_WINDOW names (without it, as /s)
  --help           print this help and end
  --version        print the version and end
The mode is the second character of the first argument, in either case (/s, -s and -S are the same).
</translation>
    </message>
</context>
</TS>
