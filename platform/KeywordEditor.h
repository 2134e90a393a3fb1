#pragma once

#include "platform/KeywordList.h"

#include <QPlainTextEdit>

// The keyword list's editor: plain text in a fixed-pitch face, no word wrap,
// line numbers in a gutter, a guide after column 80, white on navy
// selection, and plain text only on the clipboard. A tab (the keypad's too)
// becomes four spaces, Ctrl+Tab and Ctrl+Shift+Tab move the focus, and
// whatever is typed or pasted breaks lines only where the list does.
class KeywordEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kGutterWidth = 45;
    static constexpr int kGuideColumn = 80;

    explicit KeywordEditor(QWidget* parent = nullptr);

    KeywordList& list() { return list_; }
    const KeywordList& list() const { return list_; }
    // Selects the whole text and shows it.
    void SelectAll();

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

    KeywordList list_;
    Gutter* gutter_;
};
