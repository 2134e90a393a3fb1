#pragma once

#include "platform/text/KeywordList.h"

#include <QPlainTextEdit>
#include <QTimer>

// The keyword list's editor: plain text in a fixed-pitch face, no word wrap,
// line numbers in a gutter, a guide after column 80, white on navy
// selection, and plain text only on the clipboard. A tab (the keypad's too)
// becomes four spaces, Ctrl+Tab and Ctrl+Shift+Tab move the focus, and
// whatever is typed or pasted breaks lines only where the list does.
//
// Lines appended to the list repaint only where they show, and a user who
// has scrolled to the bottom keeps seeing the newest lines. While a run
// fills the list, the scroll bars catch up at most every kRunRefreshMs
// rather than after each batch.
class KeywordEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kGutterWidth = 45;
    static constexpr int kGuideColumn = 80;
    static constexpr int kRunRefreshMs = 100;

    explicit KeywordEditor(QWidget* parent = nullptr);

    KeywordList& list() { return list_; }
    const KeywordList& list() const { return list_; }
    // Selects the whole text and shows it.
    void SelectAll();
    // Between these, a run fills the list; EndRun brings the scroll bars up
    // to date at once.
    void BeginRun();
    void EndRun();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    class Gutter;
    friend class Gutter;
    void paintGutter(QPaintEvent* event);
    void onUpdateRequest(const QRect& rect, int dy);
    void onAppended(qsizetype first);
    void refreshScrollBars();

    KeywordList list_;
    Gutter* gutter_;
    QTimer scrollBarRefresh_;
    bool running_ = false;
};
