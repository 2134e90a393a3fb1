#pragma once

class QComboBox;
class QString;

// Headings in a drop-down list: entries that name a section of the list
// and cannot be chosen.
//
// Makes box's list ready for headings. A heading is a disabled entry, so
// the arrow keys, Home/End and the wheel pass over it, as Qt passes over any
// disabled entry; it is drawn in bold in the list's own text colour, not
// greyed. Type-ahead, in the closed box and in the open list, selects the
// first entry from the top, headings passed over, whose caption starts with
// what was typed (case ignored): Qt's own type-ahead searches on from the
// current entry, which in a list of sections finds a later section's entry
// before the first one. Call once, before box is first shown.
void UseListHeadings(QComboBox& box);

// Adds a heading at the end of box's list.
void AddListHeading(QComboBox& box, const QString& text);
