#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPalette;

// One text style of the type scale: a pixel size and a weight.
struct TextStyle {
    int pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
};

// The type scale every screen draws with.
struct TextTheme {
    TextStyle headline1{96, QFont::Normal};
    TextStyle headline2{60, QFont::Normal};
    TextStyle headline3{48, QFont::Normal};
    TextStyle headline4{34, QFont::Normal};
    TextStyle headline5{24, QFont::Normal};
    TextStyle headline6{20, QFont::Medium};
    TextStyle subtitle1{16, QFont::Normal};
    TextStyle subtitle2{14, QFont::Medium};
    TextStyle bodyText1{16, QFont::Normal};
    TextStyle bodyText2{14, QFont::Normal};
    TextStyle caption{12, QFont::Normal};
    TextStyle button{16, QFont::Medium};
    TextStyle overline{10, QFont::Normal};
};

// The program's single visual theme. Colours are opaque unless they carry an alpha.
struct Theme {
    bool dark = true;
    QColor scaffoldBackground;
    QColor appBarBackground;
    int appBarElevation = 0;
    QColor primary;
    QColor error;
    QColor card;
    QColor secondaryHeader;
    QColor fabBackground;
    QColor divider;
    QColor unselectedWidget;
    QColor unselectedTabLabel;
    QColor icon;
    QColor primaryIcon;  // icons on primary-coloured surfaces
    QColor cursor;
    QColor text;
    QString fontFamily;
    TextTheme textTheme;

    // A font of the theme's family in the given style.
    QFont font(const TextStyle& style) const;
    QPalette palette() const;
    // For menus only: the application has no style sheet of its own (see applyTheme).
    QString menuStyleSheet() const;
};

// Builds the theme afresh on every call.
Theme customDarkTheme();

// Registers the bundled Montserrat faces and makes the theme the application's look: style,
// font and palette, plus the colours of error labels and divider lines. Safe to call more than
// once.
void applyTheme(QApplication& app);
