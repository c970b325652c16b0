/*
 * Drives the setting page with simulated clicks and keys and checks what its choice dialogs show
 * against what Preferences holds. Each test starts from reset preferences and a new application
 * with the page pushed on its navigator, while the fakes in TestWorld outlive single tests. The
 * usual path is to open a dialog from its row, compare the marked option with the stored value,
 * click an option, wait until the dialog is destroyed, then read the key and open the dialog again
 * to see the new mark. Data functions feed the same test body with different rows, keys and
 * values.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "pages/setting/choice_dialog.h"
#include "pages/setting/setting.h"
#include "support/fakes.h"
#include "ui/navigator.h"

namespace {

// Keeps the order in which the dialog offers its options, so comparing the result checks the order
// too.
QStringList labels(const ChoiceDialog* d) {
    QStringList out;
    for (const ChoiceOption* o : d->options()) out << o->text();
    return out;
}

// Returns a list and not a single text so that a dialog with no mark, or with two, fails the
// comparison with a one-element list. The language dialog is expected to give an empty one.
QStringList markedLabels(const ChoiceDialog* d) {
    QStringList out;
    for (const ChoiceOption* o : d->options()) {
        if (o->marked()) out << o->text();
    }
    return out;
}

// The text must match exactly, in the language now shown. Null means that no option has it.
ChoiceOption* optionLabelled(const ChoiceDialog* d, const QString& label) {
    for (ChoiceOption* o : d->options()) {
        if (o->text() == label) return o;
    }
    return nullptr;
}

}  // namespace

class TestSettingPage : public QObject {
    Q_OBJECT

    TestWorld* m_world = nullptr;
    CurrentLocale* m_locale = nullptr;
    MyApp* m_app = nullptr;
    // Comes from the navigator and is set anew by each init. cleanup doesn't delete it separately.
    Setting* m_page = nullptr;

    // Opens a dialog the way the user does: a click on its row.
    ChoiceDialog* openByClick(Setting::Row row) {
        QTest::mouseClick(m_page->row(row), Qt::LeftButton);
        ChoiceDialog* d = m_page->openDialog();
        // Null stands both for no dialog and for a window that wasn't exposed in time, so callers
        // need only one check.
        if (d && !QTest::qWaitForWindowExposed(m_app)) return nullptr;
        return d;
    }

    // True means that the option was clicked and the dialog is already destroyed, so the caller
    // can go straight on to open another. False covers three cases: no dialog, no option with that
    // text, or a dialog still alive when the wait runs out.
    bool chooseByClick(Setting::Row row, const QString& option) {
        ChoiceDialog* d = openByClick(row);
        if (!d) return false;
        // QPointer turns null when the dialog is deleted, which the wait below relies on. The
        // plain pointer d would dangle from then on and must not be used after the click.
        QPointer<ChoiceDialog> guard(d);
        ChoiceOption* o = optionLabelled(d, option);
        if (!o) return false;
        QTest::mouseClick(o, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !guard; });
    }

  private slots:
    void initTestCase() {
        m_world = new TestWorld(41);
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }
    void init() {
        m_world->resetPreferences();
        m_locale = new CurrentLocale;
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        m_page = qobject_cast<Setting*>(MyApp::navigator()->push("/setting"));
        QVERIFY(m_page);
        // Cleared once the page is up, so the test of the web rows sees only the addresses opened
        // by its own clicks.
        m_world->urlOpener.opened.clear();
    }
    void cleanup() {
        // The application was built on the locale object and so goes first.
        delete m_app;
        delete m_locale;
    }
    void cleanupTestCase() { delete m_world; }

    void dialogsMarkTheStoredValue_data() {
        // The row travels as an int, because a column needs a type known to Qt's meta-type system,
        // and is cast back to Setting::Row in the test.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");  // -1: absent
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("marked");
        const QStringList ads = {"On", "Off"};
        // The tunnel is second in the list although its stored value is 0, so a position in the
        // dialog must not be taken for the value.
        const QStringList modes = {"System proxy", "Adapter tun"};
        const QString adsKey = PrefKeys::SETTING_BLOCK_ADS;
        const QString modeKey = PrefKeys::SETTING_INTERFACE_MODE;
        QTest::newRow("block ads absent")
            << int(Setting::BlockAdsRow) << adsKey << -1 << "Block Ads" << ads << "Off";
        QTest::newRow("block ads on")
            << int(Setting::BlockAdsRow) << adsKey << 1 << "Block Ads" << ads << "On";
        QTest::newRow("block ads off")
            << int(Setting::BlockAdsRow) << adsKey << 0 << "Block Ads" << ads << "Off";
        // An absent mode is shown like a stored 1 and not like a 0. Reading a missing key as 0
        // would mark the tunnel here, while for the ads rows the same mistake would go unnoticed,
        // since absent and 0 both mean Off.
        QTest::newRow("mode absent") << int(Setting::InterfaceModeRow) << modeKey << -1
                                     << "Interface mode" << modes << "System proxy";
        QTest::newRow("mode tunnel") << int(Setting::InterfaceModeRow) << modeKey << 0
                                     << "Interface mode" << modes << "Adapter tun";
        QTest::newRow("mode proxy") << int(Setting::InterfaceModeRow) << modeKey << 1
                                    << "Interface mode" << modes << "System proxy";
    }
    void dialogsMarkTheStoredValue() {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(int, stored);
        QFETCH(QString, title);
        QFETCH(QStringList, options);
        QFETCH(QString, marked);
        // -1 leaves the key absent. The value is written after the page was built, so the dialog
        // has to read it on opening and can't rely on something the page remembered earlier.
        if (stored >= 0) Preferences::instance().setInt(key, stored);

        ChoiceDialog* d = openByClick(Setting::Row(row));
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->title(), title);
        QCOMPARE(labels(d), options);
        QCOMPARE(markedLabels(d), QStringList{marked});
    }

    void choosingAnOptionStoresItsValue_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        // In both dialogs the first option stores 1 and the second 0: "On" and "System proxy" give
        // 1, "Off" and "Adapter tun" give 0.
        QTest::newRow("ads on") << int(Setting::BlockAdsRow) << "On"
                                << QString(PrefKeys::SETTING_BLOCK_ADS) << 1;
        QTest::newRow("ads off") << int(Setting::BlockAdsRow) << "Off"
                                 << QString(PrefKeys::SETTING_BLOCK_ADS) << 0;
        QTest::newRow("adapter tun") << int(Setting::InterfaceModeRow) << "Adapter tun"
                                     << QString(PrefKeys::SETTING_INTERFACE_MODE) << 0;
        QTest::newRow("system proxy") << int(Setting::InterfaceModeRow) << "System proxy"
                                      << QString(PrefKeys::SETTING_INTERFACE_MODE) << 1;
    }
    void choosingAnOptionStoresItsValue() {
        QFETCH(int, row);
        QFETCH(QString, option);
        QFETCH(QString, key);
        QFETCH(int, value);
        // Start from the opposite value so that the write is visible.
        Preferences::instance().setInt(key, 1 - value);
        ChoiceDialog* d = openByClick(Setting::Row(row));
        QVERIFY(d);
        QPointer<ChoiceDialog> guard(d);
        ChoiceOption* o = optionLabelled(d, option);
        QVERIFY(o);
        QTest::mouseClick(o, Qt::LeftButton);
        // Read straight after the click, before any wait, so the value must be stored within the
        // click and not when the dialog is finally deleted.
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(value));
        QTRY_VERIFY(!guard);  // the dialog closed with the choice
        // The next opening reads the new value.
        ChoiceDialog* again = openByClick(Setting::Row(row));
        QCOMPARE(markedLabels(again), QStringList{option});
    }

    // The kill switch rows belong to the adapter tunnel mode: they come and go with it.
    void killSwitchRowsFollowTheInterfaceMode() {
        // True only when both rows are visible. Its negation would already hold with one row
        // hidden, so the checks for the hidden state name each row on its own.
        const auto rowsShown = [this] {
            return m_page->row(Setting::KillSwitchRow)->isVisible() &&
                   m_page->row(Setting::AllowLocalNetworkRow)->isVisible();
        };
        // The preferences were just reset, and an absent mode counts as the system proxy, so both
        // rows start out hidden.
        QVERIFY(!m_page->row(Setting::KillSwitchRow)->isVisible());
        QVERIFY(!m_page->row(Setting::AllowLocalNetworkRow)->isVisible());
        QVERIFY(chooseByClick(Setting::InterfaceModeRow, QStringLiteral("Adapter tun")));
        QVERIFY(rowsShown());
        QCOMPARE(m_page->row(Setting::KillSwitchRow)->text(), QStringLiteral("Kill switch"));
        QCOMPARE(m_page->row(Setting::AllowLocalNetworkRow)->text(),
                 QStringLiteral("Allow local network"));
        QVERIFY(chooseByClick(Setting::InterfaceModeRow, QStringLiteral("System proxy")));
        QVERIFY(!m_page->row(Setting::KillSwitchRow)->isVisible());
    }

    // Unset, the kill switch is on and the local network is not let through; a choice is stored
    // under its own key and marked at the next opening.
    void killSwitchChoicesAreStored_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("unsetMark");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("value");
        const QString ks = PrefKeys::SETTING_KILL_SWITCH, lan = PrefKeys::SETTING_ALLOW_LAN;
        QTest::newRow("kill switch off") << int(Setting::KillSwitchRow) << ks << "On"
                                         << "Off" << 0;
        // Here the option chosen is the one already marked by default. The click must still write
        // 1, turning a mere default into a stored choice; "local network off" checks the same with
        // 0.
        QTest::newRow("kill switch on") << int(Setting::KillSwitchRow) << ks << "On"
                                        << "On" << 1;
        QTest::newRow("local network on") << int(Setting::AllowLocalNetworkRow) << lan << "Off"
                                          << "On" << 1;
        QTest::newRow("local network off") << int(Setting::AllowLocalNetworkRow) << lan << "Off"
                                           << "Off" << 0;
    }
    void killSwitchChoicesAreStored() {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, unsetMark);
        QFETCH(QString, option);
        QFETCH(int, value);
        // The two rows are shown only in the tunnel mode, so it has to be chosen before either can
        // be clicked.
        QVERIFY(chooseByClick(Setting::InterfaceModeRow, QStringLiteral("Adapter tun")));
        // The key must be absent at this point, or the mark checked next would show a stored value
        // and not the default.
        QVERIFY(!Preferences::instance().getInt(key));
        ChoiceDialog* d = openByClick(Setting::Row(row));
        QVERIFY(d);
        QCOMPARE(markedLabels(d), QStringList{unsetMark});
        QPointer<ChoiceDialog> guard(d);
        QTest::mouseClick(optionLabelled(d, option), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // getInt gives an empty optional for a missing key, so a choice of Off that was never
        // written differs from a stored 0.
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(value));
        QCOMPARE(markedLabels(openByClick(Setting::Row(row))), QStringList{option});
    }

    // Connect at start is off until chosen, the three notices are on; each choice lands under
    // its own key and is marked at the next opening.
    void startAndNoticeSwitchesAreStored_data() {
        QTest::addColumn<int>("row");
        // The same text serves as the row's label and as the title of its dialog, and the test
        // compares it with both.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("unsetMark");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("value");
        // Each line picks the opposite of its default: connecting at start goes from Off to 1, the
        // notices from On to 0. The second opening must therefore show a mark that has moved.
        QTest::newRow("connect at start") << int(Setting::ConnectAtStartRow) << "Connect at start"
                                          << QString(PrefKeys::SETTING_CONNECT_AT_START) << "Off"
                                          << "On" << 1;
        QTest::newRow("dropped") << int(Setting::NotifyDroppedRow)
                                 << "Notify when the connection drops"
                                 << QString(PrefKeys::SETTING_NOTIFY_DROPPED) << "On"
                                 << "Off" << 0;
        QTest::newRow("back") << int(Setting::NotifyBackRow) << "Notify when the connection is back"
                              << QString(PrefKeys::SETTING_NOTIFY_BACK) << "On"
                              << "Off" << 0;
        QTest::newRow("expiry") << int(Setting::NotifyExpiryRow)
                                << "Notify before the subscription ends"
                                << QString(PrefKeys::SETTING_NOTIFY_EXPIRY) << "On"
                                << "Off" << 0;
    }
    void startAndNoticeSwitchesAreStored() {
        QFETCH(int, row);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, unsetMark);
        QFETCH(QString, option);
        QFETCH(int, value);
        // Checked without choosing a mode first: unlike the kill switch rows, these are visible
        // under the default mode too.
        QVERIFY(m_page->row(Setting::Row(row))->isVisible());
        QCOMPARE(m_page->row(Setting::Row(row))->text(), label);
        ChoiceDialog* d = openByClick(Setting::Row(row));
        QVERIFY(d);
        QCOMPARE(d->title(), label);
        QCOMPARE(markedLabels(d), QStringList{unsetMark});
        QPointer<ChoiceDialog> guard(d);
        QTest::mouseClick(optionLabelled(d, option), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(value));
        QCOMPARE(markedLabels(openByClick(Setting::Row(row))), QStringList{option});
    }

    // The mark shows the autostart entry, which the desktop's own settings may have removed;
    // a choice writes or removes it and is stored once that has worked.
    void startAtLoginFollowsTheEntry() {
        // A reference, so the assignments below reset the fake inside m_world in place. A copy
        // would leave the one in m_world untouched.
        FakeAutostart& entry = m_world->autostart;
        entry = FakeAutostart();
        const QString key = PrefKeys::SETTING_START_AT_LOGIN;
        QCOMPARE(m_page->row(Setting::StartAtLoginRow)->text(), QStringLiteral("Start at login"));
        QCOMPARE(markedLabels(openByClick(Setting::StartAtLoginRow)), QStringList{"Off"});
        QVERIFY(chooseByClick(Setting::StartAtLoginRow, QStringLiteral("On")));
        QCOMPARE(entry.asked, QList<bool>{true});
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(1));

        entry.enabled = false;  // removed outside the program
        // The key still holds 1 from the choice above, yet the mark must be Off, because it
        // follows the entry and not the stored value.
        QCOMPARE(markedLabels(openByClick(Setting::StartAtLoginRow)), QStringList{"Off"});
        QVERIFY(chooseByClick(Setting::StartAtLoginRow, QStringLiteral("Off")));
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(0));

        // From here on the fake reports failure. The request for On is still made, so asked grows
        // to true, false, true, but the key keeps the 0 of the previous choice and the user is
        // told through a snack.
        entry.result = false;
        QVERIFY(chooseByClick(Setting::StartAtLoginRow, QStringLiteral("On")));
        QCOMPARE(entry.asked, (QList<bool>{true, false, true}));
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(0));
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{S().start_at_login_failed()});
        // The fake outlives this test, so the failing result is taken back before the next one
        // runs.
        entry = FakeAutostart();
    }

    void languageChoiceSwitchesTextsAtOnceThenStores() {
        ChoiceDialog* d = openByClick(Setting::LanguageRow);
        QVERIFY(d);
        QCOMPARE(d->title(), QStringLiteral("Language setting"));
        QCOMPARE(labels(d), (QStringList{"English", "简体中文", "繁體中文", "한국인", "日本語"}));
        // Unlike the other dialogs, this one marks no current choice and its options have no radio
        // mark at all.
        QVERIFY(markedLabels(d).isEmpty());
        for (const ChoiceOption* o : d->options()) QVERIFY(!o->hasRadioMark());

        // The locale must already be switched when the index is written.
        std::optional<qint64> storedWhenSwitched = -1;
        // The variable starts at -1, which is neither "absent" nor an index, so a signal that
        // never comes fails the check below. The lambda holds this local by reference, which works
        // because the last locale change is made at the end of this function, before the local
        // goes away.
        connect(m_locale, &CurrentLocale::changed, this, [&storedWhenSwitched] {
            storedWhenSwitched = Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE);
        });
        QTest::mouseClick(optionLabelled(d, QStringLiteral("日本語")), Qt::LeftButton);

        QCOMPARE(m_locale->value(), (LocaleId{"ja", "JP"}));
        // Empty means that the key was still absent when the signal came: the locale switches
        // first and the index is stored after it. The index is 4 because 日本語 is the fifth option,
        // counted from 0.
        QCOMPARE(storedWhenSwitched, std::nullopt);
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE),
                 std::optional<qint64>(4));
        // No event-loop turn needed: every text is Japanese already.
        QCOMPARE(S::currentLocaleName(), QStringLiteral("ja_JP"));
        QCOMPARE(S().Setting(), QStringLiteral("設定"));
        QCOMPARE(m_page->titleText(), S().Setting());
        QCOMPARE(m_page->row(Setting::LanguageRow)->text(), S().Language_setting());
        QCOMPARE(m_page->row(Setting::BlockAdsRow)->text(), S().Block_ads());
        // The checks above compare with S() itself and would also pass if both sides had stayed
        // English. This one proves that the text has changed.
        QVERIFY(m_page->row(Setting::LanguageRow)->text() != QStringLiteral("Language setting"));
        // The dialogs opened from now on speak Japanese as well.
        QCOMPARE(openByClick(Setting::InterfaceModeRow)->title(), S().Interface_mode());
        // The texts from S are shared by the whole run and are reset only in initTestCase, so
        // English is restored for later tests, which compare English labels.
        m_locale->setLocale(LocaleId{"en", "US"});
    }

    void dismissingWritesNothing_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("escape");  // else a click beside the card
        // Three rows with two ways out each give six cases, named after the row's number.
        for (int row : {Setting::LanguageRow, Setting::BlockAdsRow, Setting::InterfaceModeRow}) {
            QTest::addRow("row %d escape", row) << row << true;
            QTest::addRow("row %d outside", row) << row << false;
        }
    }
    void dismissingWritesNothing() {
        QFETCH(int, row);
        QFETCH(bool, escape);
        Preferences::instance().sync();
        // Counted after sync() and before the dialog opens, so a write made on opening would be
        // caught as well as one made on closing.
        const quint64 writes = Preferences::instance().writeCount();
        ChoiceDialog* d = openByClick(Setting::Row(row));
        QVERIFY(d);
        QPointer<ChoiceDialog> guard(d);
        QSignalSpy dismissed(d, &ChoiceDialog::dismissed);
        QSignalSpy localeChanges(m_locale, &CurrentLocale::changed);
        if (escape) {
            // The key goes to whichever widget has the focus, as a real key press would, so Escape
            // must work from where the opened dialog puts the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The dialog object covers more than its card, so a point 5 pixels from its corner
            // lies beside the card and counts as a click outside.
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
        }
        QCOMPARE(dismissed.count(), 1);
        QTRY_VERIFY(!guard);
        // The count also catches a write that would leave a value as it was. The checks on the
        // keys below make sure that no default was stored in passing.
        QCOMPARE(Preferences::instance().writeCount(), writes);
        QVERIFY(!Preferences::instance().contains(PrefKeys::SETTING_BLOCK_ADS));
        QVERIFY(!Preferences::instance().contains(PrefKeys::SETTING_INTERFACE_MODE));
        QVERIFY(!Preferences::instance().contains(PrefKeys::SETTING_LANGUAGE));
        QCOMPARE(localeChanges.count(), 0);
    }

    void keyboardStepsThroughTheOptionsAndChooses() {
        ChoiceDialog* d = openByClick(Setting::BlockAdsRow);
        QVERIFY(d);
        // The focus starts on the dialog itself and not on an option, so the first Tab lands on
        // "On" and the fourth on "Off", at index 1.
        QCOMPARE(QApplication::focusWidget(), d);
        // Tab cycles inside the dialog: On, Off, On, Off.
        for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->options().at(1));
        // Return chooses the focused option. The key was absent before, so reading 0 shows that
        // Off was really written.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_BLOCK_ADS),
                 std::optional<qint64>(0));
    }

    void clickOnTheCardKeepsTheDialogOpen() {
        ChoiceDialog* d = openByClick(Setting::BlockAdsRow);
        QVERIFY(d);
        QPointer<ChoiceDialog> guard(d);
        // The point is relative to the card and so lies inside it. The rule that a click beside
        // the card dismisses the dialog must not apply here.
        QTest::mouseClick(d->card(), Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
        // The events were processed first so that a close merely queued by the click would show.
        // The guard is tested before it is used, as the dialog could be gone by now.
        QVERIFY(guard && guard->isVisible());
    }

    void webRowsOpenDownloadSitePages() {
        QTest::mouseClick(m_page->row(Setting::OtherPlatformRow), Qt::LeftButton);
        QTest::mouseClick(m_page->row(Setting::WebsiteRow), Qt::LeftButton);
        const QString site = m_world->deployment.downloadSite;
        // The fake records addresses in the order of the clicks, so the two rows can't be swapped
        // unnoticed. Both pages are built from the same configured site, and neither row may open
        // a dialog.
        QCOMPARE(m_world->urlOpener.opened,
                 (QList<QUrl>{QUrl(site + "/download.html"), QUrl(site + "/home.html")}));
        QVERIFY(!m_page->openDialog());
    }
};

QTEST_MAIN(TestSettingPage)
#include "test_setting_page.moc"
