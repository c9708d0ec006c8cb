#pragma once

// Qt's own texts (file dialog, context menus of text fields, standard buttons) in Spanish,
// whatever the system locale: the program's own texts are Spanish. Also makes Spanish the
// default locale, so that what Qt takes from it (file type descriptions in the open panel)
// speaks Spanish too. Answers whether Qt's catalogue was found and installed; without it
// those texts stay in English. Call once, after the application object exists.
bool installSpanishQtTranslations();
