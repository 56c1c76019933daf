#include "base/text/NameScript.h"

#include "base/text/StringEncoding.h"

#include <unicode/uscript.h>

#include <gtest/gtest.h>

TEST(NameScript, OneByteCodePagesWriteTheScriptOfMostOfTheirLetters)
{
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"ibm-866", USCRIPT_CYRILLIC}, {"ibm-737", USCRIPT_GREEK},   {"ibm-862", USCRIPT_HEBREW},
        {"ibm-437", USCRIPT_LATIN},    {"ibm-857", USCRIPT_LATIN},   {"windows-1251", USCRIPT_CYRILLIC},
        {"GBK", std::nullopt},         {"Shift_JIS", std::nullopt},  {"UTF-8", std::nullopt},
        {"US-ASCII", std::nullopt},    {"UTF-16LE", std::nullopt},
    };
    for (const auto& [charset, script] : cases)
        EXPECT_EQ(NameScript::scriptOf(StringEncoding::encodingForName(charset)), script) << charset;
    EXPECT_EQ(NameScript::scriptOf(0x12345), std::nullopt);
}

TEST(NameScript, NamesReadAsTheirScriptOnlyWithItsLettersInWordsOfTheirOwn)
{
    const struct {
        const char* name;
        int32_t script;
        bool reads;
    } cases[] = {
        {"Новая папка/Новый текстовый документ.txt", USCRIPT_CYRILLIC, true},
        {"Договор №15 (копия), «итог».pdf", USCRIPT_CYRILLIC, true},
        {"ДОКУМЕНТ.TXT", USCRIPT_CYRILLIC, true},
        {"Отчёт 2023-Q1.docx", USCRIPT_CYRILLIC, true},
        {"readme.txt", USCRIPT_CYRILLIC, true},
        {"", USCRIPT_CYRILLIC, true},
        // Box drawing, symbols and spaces beyond ASCII: a page read wrongly.
        {"╧ш╤№ью.txt", USCRIPT_CYRILLIC, false},
        {"я√√ш°.txt", USCRIPT_CYRILLIC, false},
        {"я\u00A0.txt", USCRIPT_CYRILLIC, false},
        // A letter of the script inside a word of ASCII letters.
        {"fБr.txt", USCRIPT_CYRILLIC, false},
        {"rВsumВ.doc", USCRIPT_CYRILLIC, false},
        // A capital after a small letter.
        {"яЁштхЄ.txt", USCRIPT_CYRILLIC, false},
        // Letters of another script.
        {"ΓÑßΓ.txt", USCRIPT_LATIN, false},
        {"Νέος φάκελος.txt", USCRIPT_CYRILLIC, false},
        {"Νέος φάκελος/Έγγραφο.txt", USCRIPT_GREEK, true},
        {"מסמך חדש.txt", USCRIPT_HEBREW, true},
        // Latin letters beyond ASCII sit among ASCII ones; the micro sign
        // belongs to no script.
        {"Übersicht Größe für März.txt", USCRIPT_LATIN, true},
        {"10µF.txt", USCRIPT_LATIN, true},
        {"¿qué? ¡sí!.txt", USCRIPT_LATIN, true},
        {"cafÚ.txt", USCRIPT_LATIN, false},
        {"Noël ½.txt", USCRIPT_LATIN, false},
        {"na\xFFve.txt", USCRIPT_LATIN, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameScript::readsAs(c.name, c.script), c.reads) << c.name;
}
