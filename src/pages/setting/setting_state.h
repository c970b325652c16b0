#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

// The settings screen's logic: what each choice dialog offers and marks, what a choice stores,
// and the two download-site pages. Every dialog reads the stored value when it opens, so the
// state holds nothing of its own.
class SettingState : public QObject {
    Q_OBJECT
  public:
    enum class Dialog {
        Language,
        BlockAds,
        InterfaceMode,
        KillSwitch,
        AllowLocalNetwork,
        StartAtLogin,
        ConnectAtStart,
        NotifyDropped,
        NotifyBack,
        NotifyExpiry
    };

    struct Option {
        QString label;
        int value = 0;
    };
    struct Choices {
        QString title;
        QList<Option> options;
        bool radioMarks = false;      // the language dialog has none
        std::optional<int> selected;  // the option value whose mark is filled
    };

    explicit SettingState(QObject* parent = nullptr);

    // Texts in the current language and the stored value, read now.
    Choices choicesFor(Dialog dialog) const;
    // Applies a choice from the dialog; a dismissed dialog calls nothing.
    void choose(Dialog dialog, int value);

    // The language goes to the locale holder first, so every text switches before it is stored.
    void chooseLanguage(int index);
    void chooseBlockAds(int value);
    void chooseInterfaceMode(int value);
    // Writes or removes the autostart entry, and stores the choice once that has worked.
    void chooseStartAtLogin(bool on);

    // The kill switch and its local-network exception belong to the adapter tunnel mode only.
    static bool tunnelMode();

    static QUrl officialWebsiteUrl();
    static QUrl otherPlatformsUrl();
    void openOfficialWebsite();
    void openOtherPlatforms();

    // The fixed, untranslated language labels in index order.
    static const QStringList& languageLabels();
};
