#pragma once
// The form look of the suite: field colours, frame width and zoom of its windows.
#include <QString>
#include <QStringList>

class TTovilook {
public:
    TTovilook() = default;

    // Sets the look's colours and frame width and reads the zoom from the suite ini.
    void Init(const QString& aToviIniFilename);

    int clColorFeldOpen() const { return fclColorFeldOpen; }
    int clColorFeldClose() const { return fclColorFeldClose; }
    int RanddickeProgramm() const { return fRanddickeProgramm; }
    int ZoomProzentConfig() const { return fZoomProzentConfig; }

private:
    int fclColorFeldOpen = 0;
    int fclColorFeldClose = 0;
    int fRanddickeProgramm = 0;
    int fZoomProzentConfig = 100;
};

// Data-grid look of the suite's windows; holds the hint label that its grids share.
class TTovilookDBGrid {
public:
    TTovilookDBGrid() = default;
    bool HintLabelVisible() const { return fHintLabelVisible; }

private:
    bool fHintLabelVisible = false;
};

// Data-grid helpers of the suite's windows; this program's jobs do not use them.
class TDbGridUtil {
public:
    TDbGridUtil() = default;
};

// Form helpers of the suite; starts with an empty text list.
class TToviDiverses {
public:
    TToviDiverses() = default;
    const QStringList& Texte() const { return fTexte; }

private:
    QStringList fTexte;
};
