#pragma once

#include "core/Mark.h"

#include <QColor>
#include <QList>
#include <QWidget>

class FlatButton;

// The strip along the bottom of the editor window: inks, stroke width, the
// tool of the left mouse button, zoom, settings and finish. It only shows
// state and reports clicks; the editor decides what a click does and tells
// the strip what to show.
class EditorToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 40;
    static constexpr double dimmedOpacity = 0.3;
    static constexpr int eraseBorderWidth = 3;

    static QColor buttonGrey();
    static QColor selectedGrey();
    static QColor displayGrey();
    static QColor lightText();
    static QColor keyLetterGrey();

    explicit EditorToolbar(QWidget *parent = nullptr);

    void showInk(Ink ink);
    void showTool(Tool tool);
    void showEraseColor(const QColor &color);
    void showLineWidth(double width);
    void showZoom(double zoom);

    FlatButton *inkButton(Ink ink) const;
    FlatButton *toolButton(Tool tool) const;
    FlatButton *lineWidthDisplay() const { return m_lineWidthDisplay; }
    FlatButton *zoomDisplay() const { return m_zoomDisplay; }

signals:
    void inkClicked(Ink ink);
    void toolClicked(Tool tool);
    void thinnerClicked();
    void thickerClicked();
    void zoomOutClicked();
    void zoomResetClicked();
    void zoomInClicked();
    void settingsClicked();
    void finishClicked();

private:
    FlatButton *greyButton(const QString &name, const QString &text, const QString &toolTip);
    FlatButton *displayButton(const QString &name, const QString &text, const QString &toolTip);
    void makeInkButtons();
    void makeToolButtons();
    void arrange();

    QList<FlatButton *> m_inkButtons;   // in ink order
    QList<FlatButton *> m_toolButtons;  // in the order of the strip
    QList<Tool> m_buttonTools;          // the tool of each tool button
    FlatButton *m_thinner = nullptr;
    FlatButton *m_lineWidthDisplay = nullptr;
    FlatButton *m_thicker = nullptr;
    FlatButton *m_zoomOut = nullptr;
    FlatButton *m_zoomDisplay = nullptr;
    FlatButton *m_zoomIn = nullptr;
    FlatButton *m_settings = nullptr;
    FlatButton *m_finish = nullptr;
};
