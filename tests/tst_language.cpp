// The window in English and in Chinese: every text a person reads is in the
// chosen language, messages included, and no text is cut off by the fixed
// layout in either language.
#include "windowfixture.h"

#include "frmsplash.h"
#include "language.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "monitorview.h"
#include "networkportdialog.h"
#include <qcustomplot.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

using Tongue = Language::Tongue;

// The names of the languages in the language menu stay in their own script.
const QStringList OwnScriptActions{QStringLiteral("chineseAction")};

// One Han character anywhere is enough. Chinese punctuation such as the full-width comma is not in
// the Han script, so a text with nothing else Chinese in it does not count.
bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// Every text of a widget that a person reads, each with where it was found.
void collectTexts(QWidget *widget, QStringList *texts)
{
    // Empty texts are dropped. The three-argument arg() fills all places in one pass, so a percent
    // sign in a text, as in a progress bar's format, is not taken for a place marker.
    const auto add = [&](const QString &what, const QString &text) {
        if (!text.isEmpty())
            texts->append(QStringLiteral("%1 %2: %3").arg(widget->objectName(), what, text));
    };
    add(QStringLiteral("title"), widget->windowTitle());
    add(QStringLiteral("tooltip"), widget->toolTip());
    if (auto *label = qobject_cast<QLabel *>(widget))
        add(QStringLiteral("label"), label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        add(QStringLiteral("button"), button->text());
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        add(QStringLiteral("frame"), box->title());
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        add(QStringLiteral("field"), edit->text());
        add(QStringLiteral("placeholder"), edit->placeholderText());
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget))
        add(QStringLiteral("suffix"), spin->suffix());
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Every entry counts, not just the current one, since the user sees them all when the list
        // is opened.
        for (int i = 0; i < combo->count(); ++i) {
            add(QStringLiteral("entry"), combo->itemText(i));
            add(QStringLiteral("entry tooltip"), combo->itemData(i, Qt::ToolTipRole).toString());
        }
    }
    if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // A table returns null for a heading or cell that was never set.
            if (const QTableWidgetItem *item = table->horizontalHeaderItem(column))
                add(QStringLiteral("heading"), item->text());
            for (int row = 0; row < table->rowCount(); ++row) {
                if (const QTableWidgetItem *item = table->item(row, column))
                    add(QStringLiteral("cell"), item->text());
            }
        }
    }
    if (auto *bar = qobject_cast<QProgressBar *>(widget))
        add(QStringLiteral("progress"), bar->format());
    if (auto *monitor = qobject_cast<MonitorView *>(widget))
        add(QStringLiteral("monitor"), monitor->Text());
    if (auto *plot = qobject_cast<QCustomPlot *>(widget)) {
        for (QCPAxis *axis : plot->axisRect()->axes())
            add(QStringLiteral("axis"), axis->label());
    }
    // Menu entries are actions of their menu, so this also reads the menus. An action in
    // OwnScriptActions is left out, because its Chinese text is intended in the English window
    // too.
    for (QAction *action : widget->actions()) {
        if (!OwnScriptActions.contains(action->objectName()))
            add(QStringLiteral("action ") + action->objectName(), action->text());
    }
}

// The window itself comes first, then its children at every depth. Hidden children are included,
// so a text that shows up only later is checked as well.
QStringList textsOf(QWidget *window)
{
    QStringList texts;
    collectTexts(window, &texts);
    for (QWidget *child : window->findChildren<QWidget *>())
        collectTexts(child, &texts);
    return texts;
}

// The width the style leaves for a control's text, and the text it must hold,
// for the kinds of control whose size the layout fixes; none for others.
struct TextRoom
{
    QString text;
    int room = 0;
};

// Returns one entry per text, so a combo box gives as many as it has items and an unhandled kind
// gives none. The style is asked for the room because indicators, frames and arrows take part of
// the widget's width.
std::vector<TextRoom> roomsOf(QWidget *widget)
{
    QStyle *style = widget->style();
    std::vector<TextRoom> rooms;
    // The contents rectangle leaves out the tick box, so only the space beside it counts as room.
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        rooms.push_back({check->text(), style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width()});
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        rooms.push_back({button->text(), style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width()});
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A label that wraps is skipped: its text may be wider than the label and still be shown
        // in full on several lines.
        if (!label->wordWrap())
            rooms.push_back({label->text(), label->contentsRect().width()});
    } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        // With a caption starting at x = 8 in a box 200 pixels wide, the room is 200 - 8 = 192. A
        // checkable box needs the check box among its sub-controls, since that moves the caption
        // to the right.
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The style sizes the caption to its text; what lies beyond the
        // frame's right edge is cut off.
        rooms.push_back({box->title(), box->width() - label.left()});
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The edit field's width is the same for all items, and each is measured against it,
        // because any of them can become the current one.
        const int room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        for (int i = 0; i < combo->count(); ++i)
            rooms.push_back({combo->itemText(i), room});
    }
    return rooms;
}

QStringList clippedTexts(QWidget *window)
{
    QStringList clipped;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Asks whether the child would be visible if the window were, so the result does not
        // depend on the window itself being shown.
        if (!widget->isVisibleTo(window))
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        for (const TextRoom &room : roomsOf(widget)) {
            // Measured in the widget's own font, as one line. An ampersand that marks a shortcut
            // key is measured too, so such a text counts as slightly wider than it is drawn.
            const int needed = metrics.horizontalAdvance(room.text);
            // A text that fills its room exactly fits: 120 pixels in 120 pass, 121 are reported.
            if (needed > room.room)
                clipped << QStringLiteral("%1 \"%2\": %3 px in %4 px")
                               .arg(widget->objectName(), room.text)
                               .arg(needed)
                               .arg(room.room);
        }
    }
    return clipped;
}

// The window's language as the program starts it: the English translation
// installed, or none.
class LanguageScope
{
public:
    // Texts are looked up through the installed translators, so a test declares its scope before
    // the windows it checks. The scope is then also destroyed after them. If loading or installing
    // fails, m_installed stays false and Ready() reports it.
    explicit LanguageScope(Tongue tongue)
    {
        if (tongue == Tongue::English) {
            m_translator = std::make_unique<QTranslator>();
            if (m_translator->load(QString::fromLatin1(LanguageSetting::EnglishTranslation),
                                   QStringLiteral(":/translations")))
                m_installed = QCoreApplication::installTranslator(m_translator.get());
        }
    }
    ~LanguageScope()
    {
        // Runs before the members are destroyed, so the application has let go of the translator
        // when m_translator deletes it.
        if (m_installed)
            QCoreApplication::removeTranslator(m_translator.get());
    }
    LanguageScope(const LanguageScope &) = delete;
    LanguageScope &operator=(const LanguageScope &) = delete;

    // Chinese needs no translator, since the source texts are Chinese; English is ready only if
    // its translation was really installed.
    bool Ready(Tongue tongue) const { return tongue == Tongue::Chinese || m_installed; }

private:
    std::unique_ptr<QTranslator> m_translator;
    bool m_installed = false;
};

// The shell with every window it opens, shown.
struct OpenWindows
{
    // Declared before networkPort and so destroyed after it: the dialog is built on the shell and
    // must be gone before the shell is.
    WindowFixture fixture{{1}, WindowFixture::Placement::InShell};
    std::unique_ptr<NetworkPortDialog> networkPort;

    OpenWindows()
    {
        MainShell &shell = fixture.Shell();
        shell.show();
        shell.ShowReadings();
        shell.ShowConfiguration();
        shell.ShowBusScan();
        networkPort = std::make_unique<NetworkPortDialog>(&shell);
        networkPort->show();
    }

    // The pointers stay owned by the fixture and networkPort, and are good only as long as this
    // object lives.
    std::vector<QWidget *> Windows()
    {
        MainShell &shell = fixture.Shell();
        return {&shell, shell.Readings(), shell.Configuration(), shell.BusScan(), networkPort.get()};
    }
};

} // namespace

// Lets a Tongue travel through a test table column and QFETCH. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(Language::Tongue)

class tst_Language : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so that the stored settings they write are temporary ones.
    void initTestCase() { WindowFixture::UseTemporarySettings(); }
    // Runs before every test function and every data row, so a language stored by one, such as
    // "Klingon", is not read by the next.
    void init() { WindowFixture::ClearSettings(); }

    void systemLanguageDecides_data();
    void systemLanguageDecides();
    void choiceIsKeptAndOverridesTheSystem();
    void qtTextsInTheChosenLanguage_data();
    void qtTextsInTheChosenLanguage();
    void englishWindowsShowNoChinese();
    void messagesInTheChosenLanguage_data();
    void messagesInTheChosenLanguage();
    void noTextClipped_data();
    void noTextClipped();
    void messageBoxHoldsItsTitle();
};

void tst_Language::systemLanguageDecides_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << QStringList{QStringLiteral("zh-CN")} << false;
    QTest::newRow("Chinese, Taiwan") << QStringList{QStringLiteral("zh-Hant-TW")} << false;
    QTest::newRow("English") << QStringList{QStringLiteral("en-GB")} << true;
    QTest::newRow("German: no translation") << QStringList{QStringLiteral("de-DE")} << true;
    // The list is in order of preference. A language without a translation does not settle the
    // matter: German is passed over and Chinese, further on, is taken. Only a list without any
    // Chinese ends in English.
    QTest::newRow("German, then Chinese") << QStringList{QStringLiteral("de-DE"), QStringLiteral("zh-CN")} << false;
    QTest::newRow("C locale") << QStringList{QStringLiteral("C")} << true;
    QTest::newRow("none") << QStringList{} << true;
    // Zhuang's code begins with "zh" and is no Chinese.
    QTest::newRow("Zhuang") << QStringList{QStringLiteral("zha")} << true;
}

void tst_Language::systemLanguageDecides()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, english);
    QCOMPARE(Language::FromSystem(uiLanguages) == Tongue::English, english);
}

void tst_Language::choiceIsKeptAndOverridesTheSystem()
{
    using Choice = LanguageSetting::Choice;
    const QStringList chinese{QStringLiteral("zh-CN")};
    // Nothing is stored after init(), and that reads as "follow the system"; only then does the
    // list of system languages count.
    QCOMPARE(LanguageSetting::Stored(), Choice::System);
    QCOMPARE(LanguageSetting::InEffect(LanguageSetting::Stored(), chinese), Tongue::Chinese);

    // Chosen in the menu: kept, said in both languages, and in effect at
    // the next start whatever the system's language.
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    auto *english = f.Shell().LanguageMenu()->findChild<QAction *>(QStringLiteral("englishAction"));
    QVERIFY(english);
    // Does what choosing the entry in the menu does, and so covers the path from the action to the
    // stored setting.
    english->trigger();
    QCOMPARE(LanguageSetting::Stored(), Choice::English);
    QCOMPARE(LanguageSetting::InEffect(LanguageSetting::Stored(), chinese), Tongue::English);
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QVERIFY(hasChinese(f.Messages.front().Text) && f.Messages.front().Text.contains(QStringLiteral("starts again")));

    // The opposite case: a stored Chinese wins over an English system.
    LanguageSetting::Store(Choice::Chinese);
    QCOMPARE(LanguageSetting::InEffect(LanguageSetting::Stored(), {QStringLiteral("en-US")}), Tongue::Chinese);
    // An unknown value in the settings must read as no choice, not as one of the languages.
    WindowFixture::StoreSetting(QStringLiteral("Language"), QStringLiteral("Klingon"));
    QCOMPARE(LanguageSetting::Stored(), Choice::System);
}

void tst_Language::qtTextsInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("ours");
    // The last column is looked up by its Chinese source text, so in Chinese the text comes back
    // as it is and in English it is replaced.
    QTest::newRow("Chinese") << "Chinese" << QStringLiteral("取消") << QStringLiteral("请先选择通道");
    QTest::newRow("English") << "English" << QStringLiteral("Cancel") << QStringLiteral("Choose a channel first");
}

// The language chosen at start reaches Qt's own texts too: the Chinese
// window's message-box and file-dialog buttons are Chinese.
void tst_Language::qtTextsInTheChosenLanguage()
{
    QFETCH(QString, choice);
    QFETCH(QString, cancel);
    QFETCH(QString, ours);
    WindowFixture::StoreSetting(QStringLiteral("Language"), choice);
    // Apply() leaves its translators as children of the application. Comparing the lists before
    // and after finds just the new ones, so they can be removed again without touching others.
    const QList<QTranslator *> before = qApp->findChildren<QTranslator *>();
    LanguageSetting::Apply(qApp);
    QList<QTranslator *> installed = qApp->findChildren<QTranslator *>();
    for (QTranslator *old : before)
        installed.removeOne(old);
    // Qt keeps the texts of its standard buttons in this context, so the lookup gives what a
    // message box would show on its Cancel button.
    const QString qtCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString ourText = QCoreApplication::translate("frmMain", "请先选择通道");
    // The lookups have to come before this, as deleting a translator also uninstalls it. The
    // comparisons come after, because a failed one returns at once and would leave the translators
    // in place for later tests.
    qDeleteAll(installed);
    QCOMPARE(qtCancel, cancel);
    QCOMPARE(ourText, ours);
}

void tst_Language::englishWindowsShowNoChinese()
{
    LanguageScope english(Tongue::English);
    QVERIFY(english.Ready(Tongue::English));
    OpenWindows open;
    QStringList texts;
    for (QWidget *window : open.Windows())
        texts << textsOf(window);
    const MainShell &shell = open.fixture.Shell();
    // A menu's title is not a window title, so collectTexts() does not see it and it is added
    // here; textsOf() then adds the entries.
    for (QMenu *menu : {shell.FileMenu(), shell.ToolsMenu(), shell.HelpMenu(), shell.LanguageMenu()}) {
        texts << menu->title();
        texts << textsOf(menu);
    }
    texts << MainShell::AboutText();
    // This splash is neither shown nor ticked, so its main-window callback can return null.
    frmSplash splash([] { return nullptr; });
    texts << textsOf(&splash);

    // All offending texts are gathered before the check, so one failed run lists every one of them
    // with its widget.
    QStringList chinese;
    for (const QString &text : std::as_const(texts)) {
        if (hasChinese(text))
            chinese << text;
    }
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
    // The walk saw the windows' texts, in English.
    QVERIFY(!texts.filter(QStringLiteral("Read all")).isEmpty());
    QVERIFY(!texts.filter(QStringLiteral("Start scan")).isEmpty());
}

void tst_Language::messagesInTheChosenLanguage_data()
{
    QTest::addColumn<Tongue>("tongue");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The path column picks the branch that provokes the message; the expected text is only part
    // of the message shown.
    const auto row = [](const char *name, Tongue tongue, const char *path, const QString &expected) {
        QTest::newRow(name) << tongue << QString::fromLatin1(path) << expected;
    };
    row("open failure, Chinese", Tongue::Chinese, "open", QStringLiteral("(/dev/ttyUSB7) 正被其他程序占用，请先关闭该程序。"));
    row("open failure, English", Tongue::English, "open",
        QStringLiteral("(/dev/ttyUSB7) is in use by another program; close that program first."));
    row("no channel, Chinese", Tongue::Chinese, "channel", QStringLiteral("请先选择通道"));
    row("no channel, English", Tongue::English, "channel", QStringLiteral("Choose a channel first"));
    // The index counts from 0 and the channel from 1, so the fourth number in the list is both
    // offsets[3] and CH4.
    row("refused profile, Chinese", Tongue::Chinese, "profile", QStringLiteral("不能使用: offsets[3] (CH4): 13.0 °C"));
    row("refused profile, English", Tongue::English, "profile",
        QStringLiteral("cannot be used: offsets[3] (CH4): 13.0 °C"));
}

void tst_Language::messagesInTheChosenLanguage()
{
    QFETCH(Tongue, tongue);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    LanguageScope language(tongue);
    QVERIFY(language.Ready(tongue));
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    QTemporaryDir dir;
    // The fake has no port that opens and reports port 1 as busy under the given device name, so
    // the message must carry both the name and the reason.
    if (path == QLatin1String("open")) {
        f.Fake().OpenablePorts.clear();
        f.Fake().OpenFailures[1] = OpenFailure(OpenFailure::Reason::Busy, QStringLiteral("/dev/ttyUSB7"));
        QVERIFY(!f.OpenPort());
    } else if (path == QLatin1String("channel")) {
        // The port must open first, so that the missing channel is the only thing left to complain
        // about when the button is clicked.
        QVERIFY(f.OpenPort());
        f.Click(QStringLiteral("Command11"));
    } else {
        // Format and version are filled in and all offsets but the fourth are 0, so the refusal
        // can only be about the 13.0, which the message must name.
        const QString profile = dir.filePath(QStringLiteral("bad.json"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "htx7520-profile", "version": 1,
                      "offsets": [0, 0, 0, 13.0, 0, 0, 0, 0, 0, 0]})");
        file.close();
        QVERIFY(!f.Shell().ShowConfiguration()->LoadProfile(profile));
    }
    QVERIFY(!f.Messages.empty());
    // The last message is the one provoked above. The title is checked along with the text, as it
    // has to be in the same language.
    const QString text = f.Messages.back().Text;
    QVERIFY2(text.contains(expected), qPrintable(text));
    QCOMPARE(hasChinese(f.Messages.back().Title), tongue == Tongue::Chinese);
}

void tst_Language::noTextClipped_data()
{
    QTest::addColumn<Tongue>("tongue");
    QTest::newRow("Chinese") << Tongue::Chinese;
    QTest::newRow("English") << Tongue::English;
}

void tst_Language::noTextClipped()
{
    QFETCH(Tongue, tongue);
    LanguageScope language(tongue);
    QVERIFY(language.Ready(tongue));
    OpenWindows open;
    QStringList clipped;
    int checked = 0;
    for (QWidget *window : open.Windows()) {
        // Waits until the window is really on screen, so that its layout is done and the widths
        // measured are the final ones.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        clipped << clippedTexts(window);
        // Counts the texts that could be measured, hidden widgets included. Without it, an empty
        // window or a roomsOf() that recognised nothing would pass as "nothing clipped".
        for (QWidget *widget : window->findChildren<QWidget *>())
            checked += int(roomsOf(widget).size());
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    QVERIFY(checked > 0);
}

// A short message in a box wide enough for its title beside the title bar's
// icon and its three buttons: the title is not elided. Qt itself widens a box
// only to the title and 50 pixels, which the buttons alone take.
void tst_Language::messageBoxHoldsItsTitle()
{
    // A window icon and minimise, maximise and close at 24 pixels or more
    // each, with their spacing: what no window manager's title bar does with
    // less.
    constexpr int TitleBarChrome = 4 * 24 + 8;
    // Without a sink ShowMessage() puts up a real box, which is what has to be measured here. The
    // former sink is kept and is set again before the check, which may leave the function.
    const MessageSink recorder = SetMessageSink(nullptr);
    const QString title = QStringLiteral("HTX7520 调试软件 - 站地址和通信参数");
    int boxWidth = 0;
    QTimer closer;
    // ShowMessage() blocks until the box is closed, so the box can only be measured from the event
    // loop running inside it. Each timeout looks for the box, and the first one to find it visible
    // notes the width and closes it, which lets ShowMessage() return.
    QObject::connect(&closer, &QTimer::timeout, [&boxWidth] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxWidth = box->width();
        box->accept();
    });
    closer.start(std::chrono::milliseconds(10));
    // The text is as short as can be, so that only the title can make the box wide.
    ShowMessage(nullptr, QStringLiteral("OK"), QMessageBox::Information, title);
    SetMessageSink(recorder);
    const int titleWidth = QFontMetrics(QGuiApplication::font()).horizontalAdvance(title);
    // The allowance is 4 * 24 + 8 = 104 pixels, so a title of 300 pixels needs a box of at least
    // 404. A width still at 0, because no box was measured, fails too.
    QVERIFY2(boxWidth >= titleWidth + TitleBarChrome,
             qPrintable(QStringLiteral("box %1 px, title %2 px").arg(boxWidth).arg(titleWidth)));
}

QTEST_MAIN(tst_Language)
#include "tst_language.moc"
