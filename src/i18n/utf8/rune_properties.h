// Character classes and simple case mappings of single runes, from the
// Unicode 6.1 character database.
//
// The tests return 1 or 0. The mappings return the rune itself when it has no
// mapping; they are the one-rune mappings of the database, so U+00DF maps to
// itself. Runes outside 0..U+10FFFF, negative ones included, have no
// property and map to themselves.
#ifndef I18N_UTF8_RUNE_PROPERTIES_H_
#define I18N_UTF8_RUNE_PROPERTIES_H_

// The ideograph blocks U+3400..U+4DB5, U+4E00..U+9FBB, U+F900..U+FA2D,
// U+20000..U+2A6D6, U+2F800..U+2FA1D and the ideographic numbers of
// U+3006..U+303A.
int IsIdeographicRune(int rune);
// The C locale's white space, the Unicode separators except U+180E, U+0085
// and U+FEFF.
int IsSpaceRune(int rune);
// General category Nd.
int IsDigitRune(int rune);
// General category L.
int IsAlphaRune(int rune);
// Lu (Ll), or the upper (lower) case mapping of another rune: the Roman
// numerals and circled letters are upper or lower case too.
int IsUpperRune(int rune);
int IsLowerRune(int rune);
// The titlecase mapping of another rune ('A' is, U+01C4 is not).
int IsTitleRune(int rune);

int ToUpperRune(int rune);
int ToLowerRune(int rune);
int ToTitleRune(int rune);

#endif  // I18N_UTF8_RUNE_PROPERTIES_H_
