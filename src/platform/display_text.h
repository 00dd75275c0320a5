#pragma once

// Marks a text of a core table that the window shows. The core stays in
// English and free of Qt: lupdate collects the text under `context` (the
// build tells it that this macro works as QT_TRANSLATE_NOOP), and the window
// translates it when it lists the row.
#define PICTAVOR_DISPLAY_TEXT(context, text) u"" text
