/*
 * Supplies the fixed data behind the language files: which key names which number, which section a
 * key belongs to, which locale a name means, and the English built into the program.
 * LanguageFileKeys joins four name tables into one list, and SectionOfKey with SectionName turns a
 * key from it into a section heading. FindLocale searches the locale table by full name or
 * abbreviation. BuiltInString answers for the numbers it knows and passes the others on to the
 * segment texts and then the access texts. Nothing here changes at run time, so the functions can
 * be called in any order.
 */
#include "i18n/builtin_tables.h"

#include <algorithm>

#include "i18n/ascii_case.h"

namespace tarvex {

// Several numbers may share a key, so one line of a language file can serve more than one place:
// IDD_PROGRAM_CAPTION stands for 100, 1033 and 102, IDC_BUTTON_CONVERT for 1000 and 117, and
// IDC_BUTTON_STOP for 1009 and 116. Code that looks up a key must therefore not stop at the first
// row. The popup rows depend on the menu's layout: ApplyToMenuItems numbers submenus below the top
// level one by one, depth first, so the second popup has the first one's key plus 1. A submenu
// inserted before it would shift that number.
const std::array<ResourceNameEntry, 56> kResourceNames = {{
    {32777, "IDM_ABOUT"},
    {kLanguagePopupKey, "IDM_SELECT_LANGUAGE"},
    {32778, "IDM_POPUPMENU_FONT"},
    {100, "IDD_PROGRAM_CAPTION"},
    {1033, "IDD_PROGRAM_CAPTION"},
    {1001, "IDC_STATIC_INPUT_FILE"},
    {1018, "IDC_BUTTON_BROWSE"},
    {1016, "IDC_STATIC_OUTPUT_FILE"},
    {1023, "IDC_BUTTON_HELP"},
    {1024, "IDC_BUTTON_HOMEPAGE"},
    {1027, "IDC_BUTTON_ABOUT"},
    {102, "IDD_PROGRAM_CAPTION"},
    {1000, "IDC_BUTTON_CONVERT"},
    {1007, "IDC_BUTTON_PLAY"},
    {1008, "IDC_BUTTON_PAUSE"},
    {1009, "IDC_BUTTON_STOP"},
    {1005, "IDC_BUTTON_START_TIME"},
    {1006, "IDC_BUTTON_END_TIME"},
    {IDS_LANGUAGE_IN_ENGLISH, "IDS_LANGUAGE_IN_ENGLISH"},
    {IDS_MESSAGE_OPEN_FILE, "IDS_MESSAGE_OPEN_FILE"},
    {IDS_MESSAGE_CONVERT, "IDS_MESSAGE_CONVERT"},
    {IDS_MESSAGE_NOT_OPEN_FILE, "IDS_MESSAGE_NOT_OPEN_FILE"},
    {IDS_MESSAGE_NO_DURATION, "IDS_MESSAGE_NO_DURATION"},
    {117, "IDC_BUTTON_CONVERT"},
    {116, "IDC_BUTTON_STOP"},
    {IDS_MESSAGE_FILE_EXIST, "IDS_MESSAGE_FILE_EXIST"},
    {IDS_MESSAGE_STOP_CONVERT, "IDS_MESSAGE_STOP_CONVERT"},
    {IDS_MESSAGE_RESTART_PROGRAM, "IDS_MESSAGE_RESTART_PROGRAM"},
    {IDS_MESSAGE_BROWSE_CAPTION, "IDS_MESSAGE_BROWSE_CAPTION"},
    {IDS_MESSAGE_ERROR, "IDS_MESSAGE_ERROR"},
    {IDS_MESSAGE_WARNING, "IDS_MESSAGE_WARNING"},
    {IDS_MESSAGE_SAME_FILE, "IDS_MESSAGE_SAME_FILE"},
    {IDS_MESSAGE_NOT_WAV_FILE, "IDS_MESSAGE_NOT_WAV_FILE"},
    {IDS_MESSAGE_CONVERT_DONE, "IDS_MESSAGE_CONVERT_DONE"},
    {IDS_MESSAGE_CONVERT_STOPPED, "IDS_MESSAGE_CONVERT_STOPPED"},
    {IDS_MESSAGE_OPEN_FOLDER, "IDS_MESSAGE_OPEN_FOLDER"},
    // The Output format submenu (the second popup of menu 130) and the chapter command.
    {kLanguagePopupKey + 1, "IDM_OUTPUT_FORMAT"},
    {32779, "IDM_BITS_SOURCE"},
    {32780, "IDM_BITS_16"},
    {32781, "IDM_BITS_24"},
    {32782, "IDM_BITS_32F"},
    {32783, "IDM_RATE_SOURCE"},
    {32784, "IDM_RATE_44100"},
    {32785, "IDM_RATE_48000"},
    {32786, "IDM_CHANNELS_SOURCE"},
    {32787, "IDM_CHANNELS_STEREO"},
    {32788, "IDM_CHANNELS_MONO"},
    {32789, "IDM_CONVERT_CHAPTERS"},
    {IDS_MESSAGE_OPENING, "IDS_MESSAGE_OPENING"},
    {IDS_MESSAGE_OPENING_TITLE, "IDS_MESSAGE_OPENING_TITLE"},
    // The Output format submenu's switch for the marks inside the file.
    {32791, "IDM_OUTPUT_MARKERS"},
    {IDS_MESSAGE_NO_TRASH, "IDS_MESSAGE_NO_TRASH"},
    {IDS_MESSAGE_MORE_FILES, "IDS_MESSAGE_MORE_FILES"},
    {IDS_MESSAGE_BATCH_DONE, "IDS_MESSAGE_BATCH_DONE"},
    {IDS_MESSAGE_BATCH_STOPPED, "IDS_MESSAGE_BATCH_STOPPED"},
    {IDS_MESSAGE_BATCH_IN_HAND, "IDS_MESSAGE_BATCH_IN_HAND"},
}};

// Each of these keys starts with IDS, so SectionOfKey puts the whole table in the STRING section,
// and each number has its English in BuiltInString below. A new row needs the array size raised
// here and in its declaration, and a case there. Too small a size does not compile, but too large
// a one leaves blank rows at the end that LanguageFileKeys would pass on.
const std::array<ResourceNameEntry, 12> kTimelineTextNames = {{
    {IDS_TIMELINE_START_FIELD, "IDS_TIMELINE_START_FIELD"},
    {IDS_TIMELINE_END_FIELD, "IDS_TIMELINE_END_FIELD"},
    {IDS_TIMELINE_PLAY_SELECTION, "IDS_TIMELINE_PLAY_SELECTION"},
    {IDS_TIMELINE_PLAY_AROUND_START, "IDS_TIMELINE_PLAY_AROUND_START"},
    {IDS_TIMELINE_PLAY_AROUND_END, "IDS_TIMELINE_PLAY_AROUND_END"},
    {IDS_TIMELINE_FIT, "IDS_TIMELINE_FIT"},
    {IDS_TIMELINE_ZOOM_START, "IDS_TIMELINE_ZOOM_START"},
    {IDS_TIMELINE_ZOOM_END, "IDS_TIMELINE_ZOOM_END"},
    {IDS_TIMELINE_BAD_TIME, "IDS_TIMELINE_BAD_TIME"},
    {IDS_TIMELINE_PAST_END, "IDS_TIMELINE_PAST_END"},
    {IDS_TIMELINE_START_AFTER_END, "IDS_TIMELINE_START_AFTER_END"},
    {IDS_TIMELINE_NO_WAVEFORM, "IDS_TIMELINE_NO_WAVEFORM"},
}};

// Builds a new list on each call, which the caller owns, so one that needs it repeatedly should
// keep the result. Rows are copied in table order with nothing sorted or merged, and keys that
// occur more than once stay so. With the present sizes the general rows take indexes 0 to 55, the
// timeline rows 56 to 67 and the access rows 68 to 83; the segment rows start at 84.
std::vector<ResourceNameEntry> LanguageFileKeys() {
    std::vector<ResourceNameEntry> rows(kResourceNames.begin(), kResourceNames.end());
    rows.insert(rows.end(), kTimelineTextNames.begin(), kTimelineTextNames.end());
    rows.insert(rows.end(), kAccessTextNames.begin(), kAccessTextNames.end());
    // The segment rows go last, so adding to them leaves the index of every earlier row as it was.
    // A further table belongs after this one for the same reason.
    rows.insert(rows.end(), kSegmentTextNames.begin(), kSegmentTextNames.end());
    return rows;
}

// Derives the section from the first three characters alone, so a key's prefix decides where its
// text is filed, whatever its number is. IDM_KEYS gives Menu, IDS_TIMELINE_FIT gives String, and
// IDC_BUTTON_STOP gives Dialog even for its row with number 116, whose English stands among the
// strings of BuiltInString. Renaming a key to another prefix moves it to another section.
TextSection SectionOfKey(std::string_view key) {
    // A key shorter than three characters, even an empty one, is no error: substr cuts the length
    // to what is there, and the short prefix then matches neither test and ends as Dialog. The
    // comparison respects case, so a key written "ids_..." would not count as a string.
    const std::string_view prefix = key.substr(0, 3);
    if (prefix == "IDS") {
        return TextSection::String;
    }
    if (prefix == "IDM" || prefix == "IDR") {
        return TextSection::Menu;
    }
    // Dialog is the answer for whatever is left. IDD and IDC keys arrive here, and so does an
    // unknown prefix, so a caller cannot use the result to tell whether a key is valid.
    return TextSection::Dialog;
}

// Gives the heading word for a section, as a literal the caller must not free. The switch has no
// default, so a compiler that checks enum switches can point out a section added later without a
// case.
const char* SectionName(TextSection section) {
    switch (section) {
        case TextSection::Menu:
            return "MENU";
        case TextSection::String:
            return "STRING";
        case TextSection::Dialog:
            break;
    }
    // Dialog leaves the switch by its break and gets its word here. The return after the switch
    // also covers a value outside the enumerators, so the function never returns null.
    return "DIALOG";
}

// Sorted by name, but for the K_iche_Guatemala row, which follows Khmer_Cambodia. The first row
// that matches a name wins, so the order stays as it is.
const std::array<LocaleEntry, 273> kLocales = {{
    {0x0036, 1252, "Afrikaans", "AFK", "af"},
    {0x0436, 1252, "Afrikaans_South_Africa", "AFK", "af_ZA"},
    {0x001C, 1250, "Albanian", "SQI", "sq"},
    {0x041C, 1250, "Albanian_Albania", "SQI", "sq_AL"},
    {0x0484, 1252, "Alsatian_France", "GSW", "gsw_FR"},
    {0x045E, 0, "Amharic_Ethiopia", "AMH", "am_ET"},
    {0x0001, 1256, "Arabic", "ARA", "ar"},
    {0x1401, 1256, "Arabic_Algeria", "ARG", "ar_DZ"},
    {0x3C01, 1256, "Arabic_Bahrain", "ARH", "ar_BH"},
    {0x0C01, 1256, "Arabic_Egypt", "ARE", "ar_EG"},
    {0x0801, 1256, "Arabic_Iraq", "ARI", "ar_IQ"},
    {0x2C01, 1256, "Arabic_Jordan", "ARJ", "ar_JO"},
    {0x3401, 1256, "Arabic_Kuwait", "ARK", "ar_KW"},
    {0x3001, 1256, "Arabic_Lebanon", "ARB", "ar_LB"},
    {0x1001, 1256, "Arabic_Libya", "ARL", "ar_LY"},
    {0x1801, 1256, "Arabic_Morocco", "ARM", "ar_MA"},
    {0x2001, 1256, "Arabic_Oman", "ARO", "ar_OM"},
    {0x4001, 1256, "Arabic_Qatar", "ARQ", "ar_QA"},
    {0x0401, 1256, "Arabic_Saudi_Arabia", "ARA", "ar_SA"},
    {0x2801, 1256, "Arabic_Syria", "ARS", "ar_SY"},
    {0x1C01, 1256, "Arabic_Tunisia", "ART", "ar_TN"},
    {0x3801, 1256, "Arabic_UAE", "ARU", "ar_AE"},
    {0x2401, 1256, "Arabic_Yemen", "ARY", "ar_YE"},
    {0x002B, 0, "Armenian", "HYE", "hy"},
    {0x042B, 0, "Armenian_Armenia", "HYE", "hy_AM"},
    {0x044D, 0, "Assamese_India", "ASM", "as_IN"},
    {0x002C, 1254, "Azeri", "AZE", "az"},
    {0x082C, 1251, "Azeri_Cyrillic_Azerbaijan", "AZE", "az_Cyrl_AZ"},
    {0x042C, 1254, "Azeri_Latin_Azerbaijan", "AZE", "az_Latn_AZ"},
    {0x046D, 1251, "Bashkir_Russia", "BAS", "ba_RU"},
    {0x002D, 1252, "Basque", "EUQ", "eu"},
    {0x042D, 1252, "Basque_Basque", "EUQ", "eu_ES"},
    {0x0023, 1251, "Belarusian", "BEL", "be"},
    {0x0423, 1251, "Belarusian_Belarus", "BEL", "be_BY"},
    {0x0845, 0, "Bengali_Bangladesh", "BNG", "bn_BD"},
    {0x0445, 0, "Bengali_India", "BNG", "bn_IN"},
    {0x201A, 1251, "Bosnian_Cyrillic_Bosnia_and_Herzegovina", "BSC", "bs_Cyrl_BA"},
    {0x141A, 1250, "Bosnian_Latin_Bosnia_and_Herzegovina", "BSB", "bs_Latn_BA"},
    {0x047E, 1252, "Breton_France", "BRE", "br_FR"},
    {0x0002, 1251, "Bulgarian", "BGR", "bg"},
    {0x0402, 1251, "Bulgarian_Bulgaria", "BGR", "bg_BG"},
    {0x0003, 1252, "Catalan", "CAT", "ca"},
    {0x0403, 1252, "Catalan_Catalan", "CAT", "ca_ES"},
    {0x0C04, 950, "Chinese_Hong_Kong_SAR", "ZHH", "zh_Hant_HK"},
    {0x1404, 950, "Chinese_Macao_SAR", "ZHM", "zh_Hant_MO"},
    {0x0804, 936, "Chinese_Peoples_Republic_of_China", "CHS", "zh_Hans_CN"},
    {0x0004, 936, "Chinese_Simplified", "CHS", "zh_Hans"},
    {0x1004, 936, "Chinese_Singapore", "ZHI", "zh_Hans_SG"},
    {0x0404, 950, "Chinese_Taiwan", "CHT", "zh_Hant_TW"},
    {0x7C04, 950, "Chinese_Traditional", "CHT", "zh_Hant"},
    {0x0483, 1252, "Corsican_France", "COS", "co_FR"},
    {0x001A, 1250, "Croatian", "HRV", "hr"},
    {0x041A, 1250, "Croatian_Croatia", "HRV", "hr_HR"},
    {0x101A, 1250, "Croatian_Latin_Bosnia_and_Herzegovina", "HRB", "hr_BA"},
    {0x0005, 1250, "Czech", "CSY", "cs"},
    {0x0405, 1250, "Czech_Czech_Republic", "CSY", "cs_CZ"},
    {0x0006, 1252, "Danish", "DAN", "da"},
    {0x0406, 1252, "Danish_Denmark", "DAN", "da_DK"},
    {0x048C, 1256, "Dari_Afghanistan", "PRS", "fa_AF"},
    {0x0065, 0, "Divehi", "DIV", "dv"},
    {0x0465, 0, "Divehi_Maldives", "DIV", "dv_MV"},
    {0x0013, 1252, "Dutch", "NLD", "nl"},
    {0x0813, 1252, "Dutch_Belgium", "NLB", "nl_BE"},
    {0x0413, 1252, "Dutch_Netherlands", "NLD", "nl_NL"},
    {0x0009, 1252, "English", "ENU", "en"},
    {0x0C09, 1252, "English_Australia", "ENA", "en_AU"},
    {0x2809, 1252, "English_Belize", "ENL", "en_BZ"},
    {0x1009, 1252, "English_Canada", "ENC", "en_CA"},
    {0x2409, 1252, "English_Caribbean", "ENB", "en"},
    {0x4009, 1252, "English_India", "ENN", "en_IN"},
    {0x1809, 1252, "English_Ireland", "ENI", "en_IE"},
    {0x2009, 1252, "English_Jamaica", "ENJ", "en_JM"},
    {0x4409, 1252, "English_Malaysia", "ENM", "en_MY"},
    {0x1409, 1252, "English_New_Zealand", "ENZ", "en_NZ"},
    {0x3409, 1252, "English_Republic_of_the_Philippines", "ENP", "en_PH"},
    {0x4809, 1252, "English_Singapore", "ENE", "en_SG"},
    {0x1C09, 1252, "English_South_Africa", "ENS", "en_ZA"},
    {0x2C09, 1252, "English_Trinidad_and_Tobago", "ENT", "en_TT"},
    {0x0809, 1252, "English_United_Kingdom)", "ENG", "en_GB"},
    {0x0409, 1252, "English_United_States", "ENU", "en_US"},
    {0x3009, 1252, "English_Zimbabwe", "ENW", "en_ZW"},
    {0x0025, 1257, "Estonian", "ETI", "et"},
    {0x0425, 1257, "Estonian_Estonia", "ETI", "et_EE"},
    {0x0038, 1252, "Faroese", "FOS", "fo"},
    {0x0438, 1252, "Faroese_Faroe_Islands", "FOS", "fo_FO"},
    {0x0464, 1252, "Filipino_Philippines", "FPO", "fil_PH"},
    {0x000B, 1252, "Finnish", "FIN", "fi"},
    {0x040B, 1252, "Finnish_Finland", "FIN", "fi_FI"},
    {0x000C, 1252, "French", "FRA", "fr"},
    {0x080C, 1252, "French_Belgium", "FRB", "fr_BE"},
    {0x0C0C, 1252, "French_Canada", "FRC", "fr_CA"},
    {0x040C, 1252, "French_France", "FRA", "fr_FR"},
    {0x140C, 1252, "French_Luxembourg", "FRL", "fr_LU"},
    {0x180C, 1252, "French_Principality_of_Monaco", "FRM", "fr_MC"},
    {0x100C, 1252, "French_Switzerland", "FRS", "fr_CH"},
    {0x0462, 1252, "Frisian_Netherlands", "FYN", "fy_NL"},
    {0x0056, 1252, "Galician", "GLC", "gl"},
    {0x0456, 1252, "Galician_Galician", "GLC", "gl_ES"},
    {0x0037, 0, "Georgian", "KAT", "ka"},
    {0x0437, 0, "Georgian_Georgia", "KAT", "ka_GE"},
    {0x0007, 1252, "German", "DEU", "de"},
    {0x0C07, 1252, "German_Austria", "DEA", "de_AT"},
    {0x0407, 1252, "German_Germany", "DEU", "de_DE"},
    {0x1407, 1252, "German_Liechtenstein", "DEC", "de_LI"},
    {0x1007, 1252, "German_Luxembourg", "DEL", "de_LU"},
    {0x0807, 1252, "German_Switzerland", "DES", "de_CH"},
    {0x0008, 1253, "Greek", "ELL", "el"},
    {0x0408, 1253, "Greek_Greece", "ELL", "el_GR"},
    {0x046F, 1252, "Greenlandic_Greenland", "KAL", "kl_GL"},
    {0x0047, 0, "Gujarati", "GUJ", "gu"},
    {0x0447, 0, "Gujarati_India", "GUJ", "gu_IN"},
    {0x0468, 1252, "Hausa_Latin_Nigeria", "HAU", "ha_Latn_NG"},
    {0x000D, 1255, "Hebrew", "HEB", "he"},
    {0x040D, 1255, "Hebrew_Israel", "HEB", "he_IL"},
    {0x0039, 0, "Hindi", "HIN", "hi"},
    {0x0439, 0, "Hindi_India", "HIN", "hi_IN"},
    {0x000E, 1250, "Hungarian", "HUN", "hu"},
    {0x040E, 1250, "Hungarian_Hungary", "HUN", "hu_HU"},
    {0x000F, 1252, "Icelandic", "ISL", "is"},
    {0x040F, 1252, "Icelandic_Iceland", "ISL", "is_IS"},
    {0x0470, 1252, "Igbo_Nigeria", "IBO", "ig_NG"},
    {0x0021, 1252, "Indonesian", "IND", "id"},
    {0x0421, 1252, "Indonesian_Indonesia", "IND", "id_ID"},
    {0x085D, 1252, "Inuktitut_Latin_Canada", "IUK", "iu_Latn_CA"},
    {0x045D, 0, "Inuktitut_Syllabics_Canada", "IUS", "iu_Cans_CA"},
    {0x083C, 1252, "Irish_Ireland", "IRE", "ga_IE"},
    {0x0434, 1252, "isiXhosa_South_Africa", "XHO", "xh_ZA"},
    {0x0435, 1252, "isiZulu_South_Africa", "ZUL", "zu_ZA"},
    {0x0010, 1252, "Italian", "ITA", "it"},
    {0x0410, 1252, "Italian_Italy", "ITA", "it_IT"},
    {0x0810, 1252, "Italian_Switzerland", "ITS", "it_CH"},
    {0x0011, 932, "Japanese", "JPN", "ja"},
    {0x0411, 932, "Japanese_Japan", "JPN", "ja_JP"},
    {0x004B, 0, "Kannada", "KDI", "kn"},
    {0x044B, 0, "Kannada_India", "KDI", "kn_IN"},
    {0x003F, 1251, "Kazakh", "KKZ", "kk"},
    {0x043F, 1251, "Kazakh_Kazakhstan", "KKZ", "kk_KZ"},
    {0x0453, 0, "Khmer_Cambodia", "KHM", "km_KH"},
    {0x0486, 1252, "K_iche_Guatemala", "QUT", "quc_GT"},
    {0x0487, 1252, "Kinyarwanda_Rwanda", "KIN", "rw_RW"},
    {0x0041, 1252, "Kiswahili", "SWK", "sw"},
    {0x0441, 1252, "Kiswahili_Kenya", "SWK", "sw_KE"},
    {0x0057, 0, "Konkani", "KNK", "kok"},
    {0x0457, 0, "Konkani_India", "KNK", "kok_IN"},
    {0x0012, 949, "Korean", "KOR", "ko"},
    {0x0412, 949, "Korean_Korea", "KOR", "ko_KR"},
    {0x0040, 1251, "Kyrgyz", "KYR", "ky"},
    {0x0440, 1251, "Kyrgyz_Kyrgyzstan", "KYR", "ky_KG"},
    {0x0454, 0, "Lao_Lao_PDR", "LAO", "lo_LA"},
    {0x0026, 1257, "Latvian", "LVI", "lv"},
    {0x0426, 1257, "Latvian_Latvia", "LVI", "lv_LV"},
    {0x0027, 1257, "Lithuanian", "LTH", "lt"},
    {0x0427, 1257, "Lithuanian_Lithuania", "LTH", "lt_LT"},
    {0x082E, 1252, "Lower_Sorbian_Germany", "DSB", "dsb_DE"},
    {0x046E, 1252, "Luxembourgish_Luxembourg", "LBX", "lb_LU"},
    {0x002F, 1251, "Macedonian", "MKI", "mk"},
    {0x042F, 1251, "Macedonian_Former_Yugoslav_Republic_of_Macedonia", "MKI", "mk_MK"},
    {0x003E, 1252, "Malay", "MSL", "ms"},
    {0x083E, 1252, "Malay_Brunei_Darussalam", "MSB", "ms_BN"},
    {0x043E, 1252, "Malay_Malaysia", "MSL", "ms_MY"},
    {0x044C, 0, "Malayalam_India", "MYM", "ml_IN"},
    {0x043A, 0, "Maltese_Malta", "MLT", "mt_MT"},
    {0x0481, 0, "Maori_New_Zealand", "MRI", "mi_NZ"},
    {0x047A, 1252, "Mapudungun_Chile", "MPD", "arn_CL"},
    {0x004E, 0, "Marathi", "MAR", "mr"},
    {0x044E, 0, "Marathi_India", "MAR", "mr_IN"},
    {0x047C, 1252, "Mohawk_Mohawk", "MWK", "moh_CA"},
    {0x0050, 1251, "Mongolian", "MON", "mn"},
    {0x0450, 1251, "Mongolian_Cyrillic_Mongolia", "MON", "mn_Cyrl_MN"},
    {0x0850, 0, "Mongolian_Traditional_Mongolian_PRC", "MNG", "mn_Mong_CN"},
    {0x0461, 0, "Nepali_Nepal", "NEP", "ne_NP"},
    {0x0014, 1252, "Norwegian", "NOR", "nb"},
    {0x0414, 1252, "Norwegian_Bokmal_Norway", "NOR", "nb_NO"},
    {0x0814, 1252, "Norwegian_Nynorsk_Norway", "NON", "nn_NO"},
    {0x0482, 1252, "Occitan_France", "OCI", "oc_FR"},
    {0x0448, 0, "Oriya_India", "ORI", "or_IN"},
    {0x0463, 0, "Pashto_Afghanistan", "PAS", "ps_AF"},
    {0x0029, 1256, "Persian", "FAR", "fa"},
    {0x0429, 1256, "Persian_Iran", "FAR", "fa_IR"},
    {0x0015, 1250, "Polish", "PLK", "pl"},
    {0x0415, 1250, "Polish_Poland", "PLK", "pl_PL"},
    {0x0016, 1252, "Portuguese", "PTB", "pt"},
    {0x0416, 1252, "Portuguese_Brazil", "PTB", "pt_BR"},
    {0x0816, 1252, "Portuguese_Portugal", "PTG", "pt_PT"},
    {0x0046, 0, "Punjabi", "PAN", "pa"},
    {0x0446, 0, "Punjabi_India", "PAN", "pa_IN"},
    {0x046B, 1252, "Quechua_Bolivia", "QUB", "qu_BO"},
    {0x086B, 1252, "Quechua_Ecuador", "QUE", "qu_EC"},
    {0x0C6B, 1252, "Quechua_Peru", "QUP", "qu_PE"},
    {0x0018, 1250, "Romanian", "ROM", "ro"},
    {0x0418, 1250, "Romanian_Romania", "ROM", "ro_RO"},
    {0x0417, 1252, "Romansh_Switzerland", "RMC", "rm_CH"},
    {0x0019, 1251, "Russian", "RUS", "ru"},
    {0x0419, 1251, "Russian_Russia", "RUS", "ru_RU"},
    {0x243B, 1252, "Sami_Inari_Finland", "SMN", "smn_FI"},
    {0x103B, 1252, "Sami_Lule_Norway", "SMJ", "smj_NO"},
    {0x143B, 1252, "Sami_Lule_Sweden", "SMK", "smj_SE"},
    {0x0C3B, 1252, "Sami_Northern_Finland", "SMG", "se_FI"},
    {0x043B, 1252, "Sami_Northern_Norway", "SME", "se_NO"},
    {0x083B, 1252, "Sami_Northern_Sweden", "SMF", "se_SE"},
    {0x203B, 1252, "Sami_Skolt_Finland", "SMS", "sms_FI"},
    {0x183B, 1252, "Sami_Southern_Norway", "SMA", "sma_NO"},
    {0x1C3B, 1252, "Sami_Southern_Sweden", "SMB", "sma_SE"},
    {0x004F, 0, "Sanskrit", "SAN", "sa"},
    {0x044F, 0, "Sanskrit_India", "SAN", "sa_IN"},
    {0x7C1A, 1251, "Serbian", "SRB", "sr"},
    {0x1C1A, 1251, "Serbian_Cyrillic_Bosnia_and_Herzegovina", "SRN", "sr_Cyrl_BA"},
    {0x0C1A, 1251, "Serbian_Cyrillic_Serbia", "SRB", "sr_Cyrl_RS"},
    {0x181A, 1250, "Serbian_Latin_Bosnia_and_Herzegovina", "SRS", "sr_Latn_BA"},
    {0x081A, 1250, "Serbian_Latin_Serbia", "SRL", "sr_Latn_RS"},
    {0x046C, 1252, "Sesotho_sa_Leboa_South_Africa", "NSO", "nso_ZA"},
    {0x0432, 1252, "Setswana_South_Africa", "TSN", "tn_ZA"},
    {0x045B, 0, "Sinhala_Sri_Lanka", "SIN", "si_LK"},
    {0x001B, 1250, "Slovak", "SKY", "sk"},
    {0x041B, 1250, "Slovak_Slovakia", "SKY", "sk_SK"},
    {0x0024, 1250, "Slovenian", "SLV", "sl"},
    {0x0424, 1250, "Slovenian_Slovenia", "SLV", "sl_SI"},
    {0x000A, 1252, "Spanish", "ESP", "es"},
    {0x2C0A, 1252, "Spanish_Argentina", "ESS", "es_AR"},
    {0x400A, 1252, "Spanish_Bolivia", "ESB", "es_BO"},
    {0x340A, 1252, "Spanish_Chile", "ESL", "es_CL"},
    {0x240A, 1252, "Spanish_Colombia", "ESO", "es_CO"},
    {0x140A, 1252, "Spanish_Costa_Rica", "ESC", "es_CR"},
    {0x1C0A, 1252, "Spanish_Dominican_Republic", "ESD", "es_DO"},
    {0x300A, 1252, "Spanish_Ecuador", "ESF", "es_EC"},
    {0x440A, 1252, "Spanish_El_Salvador", "ESE", "es_SV"},
    {0x100A, 1252, "Spanish_Guatemala", "ESG", "es_GT"},
    {0x480A, 1252, "Spanish_Honduras", "ESH", "es_HN"},
    {0x080A, 1252, "Spanish_Mexico", "ESM", "es_MX"},
    {0x4C0A, 1252, "Spanish_Nicaragua", "ESI", "es_NI"},
    {0x180A, 1252, "Spanish_Panama", "ESA", "es_PA"},
    {0x3C0A, 1252, "Spanish_Paraguay", "ESZ", "es_PY"},
    {0x280A, 1252, "Spanish_Peru", "ESR", "es_PE"},
    {0x500A, 1252, "Spanish_Puerto_Rico", "ESU", "es_PR"},
    {0x0C0A, 1252, "Spanish_Spain", "ESN", "es_ES"},
    {0x540A, 1252, "Spanish_United States", "EST", "es_US"},
    {0x380A, 1252, "Spanish_Uruguay", "ESY", "es_UY"},
    {0x200A, 1252, "Spanish_Venezuela", "ESV", "es_VE"},
    {0x001D, 1252, "Swedish", "SVE", "sv"},
    {0x081D, 1252, "Swedish_Finland", "SVF", "sv_FI"},
    {0x041D, 1252, "Swedish_Sweden", "SVE", "sv_SE"},
    {0x005A, 0, "Syriac", "SYR", "syr"},
    {0x045A, 0, "Syriac_Syria", "SYR", "syr_SY"},
    {0x0428, 1251, "Tajik_Cyrillic_Tajikistan", "TAJ", "tg_Cyrl_TJ"},
    {0x085F, 1252, "Tamazight_Latin_Algeria", "TMZ", "tzm_Latn_DZ"},
    {0x0049, 0, "Tamil", "TAM", "ta"},
    {0x0449, 0, "Tamil_India", "TAM", "ta_IN"},
    {0x0044, 1251, "Tatar", "TTT", "tt"},
    {0x0444, 1251, "Tatar_Russia", "TTT", "tt_RU"},
    {0x004A, 0, "Telugu", "TEL", "te"},
    {0x044A, 0, "Telugu_India", "TEL", "te_IN"},
    {0x001E, 874, "Thai", "THA", "th"},
    {0x041E, 874, "Thai_Thailand", "THA", "th_TH"},
    {0x0451, 0, "Tibetan_PRC", "BOB", "bo_CN"},
    {0x001F, 1254, "Turkish", "TRK", "tr"},
    {0x041F, 1254, "Turkish_Turkey", "TRK", "tr_TR"},
    {0x0442, 1250, "Turkmen_Turkmenistan", "TUK", "tk_TM"},
    {0x0480, 1256, "Uighur_PRC", "UIG", "ug_CN"},
    {0x0022, 1251, "Ukrainian", "UKR", "uk"},
    {0x0422, 1251, "Ukrainian_Ukraine", "UKR", "uk_UA"},
    {0x042E, 1252, "Upper_Sorbian_Germany", "HSB", "hsb_DE"},
    {0x0020, 1256, "Urdu", "URD", "ur"},
    {0x0420, 1256, "Urdu_Islamic_Republic_of_Pakistan", "URD", "ur_PK"},
    {0x0043, 1254, "Uzbek", "UZB", "uz"},
    {0x0843, 1251, "Uzbek_Cyrillic_Uzbekistan", "UZB", "uz_Cyrl_UZ"},
    {0x0443, 1254, "Uzbek_Latin_Uzbekistan", "UZB", "uz_Latn_UZ"},
    {0x002A, 1258, "Vietnamese", "VIT", "vi"},
    {0x042A, 1258, "Vietnamese_Vietnam", "VIT", "vi_VN"},
    {0x0452, 1252, "Welsh_United_Kingdom", "CYM", "cy_GB"},
    {0x0488, 1252, "Wolof_Senegal", "WOL", "wo_SN"},
    {0x0485, 1251, "Yakut_Russia", "SAH", "sah_RU"},
    {0x0478, 0, "Yi_PRC", "III", "ii_CN"},
    {0x046A, 1252, "Yoruba_Nigeria", "YOR", "yo_NG"},
}};

// Finds the row whose full name or abbreviation equals the given name, ignoring ASCII case. The
// caller must fold the name first, because EqualsFoldedAscii folds only the table's side: "enu"
// finds a row, "ENU" finds none. Abbreviations repeat, and the earliest row wins: "enu" gives
// English (0x0009), not English_United_States (0x0409), while "chs" gives
// Chinese_Peoples_Republic_of_China (0x0804), which stands before Chinese_Simplified (0x0004). The
// result points into the constant table, so it stays valid and is not the caller's to free.
const LocaleEntry* FindLocale(std::string_view foldedName) {
    for (const LocaleEntry& row : kLocales) {
        // Both columns of a row are tried before the next row, so an abbreviation in an early row
        // would win over a full name further down. The lengths must agree too: "german" matches
        // German but not German_Austria, and there is no fallback from a longer name to a shorter
        // one.
        if (EqualsFoldedAscii(foldedName, row.name) ||
            EqualsFoldedAscii(foldedName, row.abbreviation)) {
            return &row;
        }
    }
    // An empty name also ends here, as no row has an empty name or abbreviation. Callers have to
    // test for null before reading a field.
    return nullptr;
}

// Returns the English text for a string number as a literal that lives as long as the program, or
// null when no table knows the number. The numbers belong to strings only and can mean something
// else in another section: 102 is "English" here, but a caption row in kResourceNames. So a number
// must be looked up together with its kind. Plain numbers and named constants share one switch,
// and two cases with the same value do not compile, which keeps a new constant from silently
// taking a number already used here.
const char* BuiltInString(std::uint32_t id) {
    switch (id) {
        case 101:
            // Where a menu or button shows this text, "&" makes the next letter its access key and
            // is not displayed itself. Used as a plain message, it would appear as a character.
            return "&About Tarvex";
        case 102:
            return "English";
        case 105:
            return "Error";
        case 108:
            return "Warning";
        case 109:
            return "Unknown error";
        case 110:
            return "Select Output File Name";
        case 111:
            return "Output file:";
        case 112:
            return "Open a media file";
        case 113:
        case 117:
            // Two numbers share this word but remain separate entries. 117 is filed in
            // kResourceNames under IDC_BUTTON_CONVERT, the key of control 1000, so a change to
            // that key's text concerns both of those places.
            return "Convert";
        case 114:
            // The two literals join without anything between them. The space at the end of the
            // first one keeps "file" and "is" apart.
            return "Cannot open the file. You need to install appropriate decoders. Or the file "
                   "is corrupt.";
        case 115:
            return "Can not get the duration of the clip!";
        case 116:
            return "Stop";
        case 118:
            // This has no subject and no %1, so it reads as a sentence only after a file name put
            // before it. The texts for 123 and 124 are built the same way. A translation has to
            // fit that order, and adding a placeholder here would also mean changing the code that
            // joins the parts.
            return "exists. Do you want to replace it?";
        case 121:
            return "Please first stop converting";
        case 122:
            return "Please restart the program";
        case 123:
            return "is the open media file itself. Choose another output file.";
        case IDS_TIMELINE_START_FIELD:
            return "Start:";
        case IDS_TIMELINE_END_FIELD:
            return "End:";
        case IDS_TIMELINE_PLAY_SELECTION:
            return "Play selection";
        case IDS_TIMELINE_PLAY_AROUND_START:
            return "Play around start";
        case IDS_TIMELINE_PLAY_AROUND_END:
            return "Play around end";
        case IDS_TIMELINE_FIT:
            return "Show the whole file";
        case IDS_TIMELINE_ZOOM_START:
            return "Zoom to the start mark";
        case IDS_TIMELINE_ZOOM_END:
            return "Zoom to the end mark";
        case IDS_TIMELINE_BAD_TIME:
            // The formats are spelled out in the text and not taken from the code that reads the
            // time fields, so a change to what those accept needs a change here and in each
            // translation.
            return "Not a time. Type hh:mm:ss.mmm or seconds (12.5).";
        case IDS_TIMELINE_PAST_END:
            // The colon at the end leaves room for a detail to follow, as does the one in "No
            // waveform:". Neither text has a placeholder, so the detail has to be appended.
            return "This time lies past the end of the file:";
        case IDS_TIMELINE_START_AFTER_END:
            return "The start must lie before the end.";
        case IDS_TIMELINE_NO_WAVEFORM:
            return "No waveform:";
        case 124:
            return "is not a WAV file. Do you want to replace it?";
        case 125:
            // The places are numbered so that a translation can put them in another order while
            // the values keep theirs. This text and the one for 126 use the same two places, so
            // both outcomes can be filled in by the same values.
            return "Finished: %1 written to %2";
        case 126:
            return "Stopped: %1 written to %2";
        case 127:
            return "Open folder";
        case IDS_MESSAGE_OPENING:
            return "Opening %1 ...";
        case IDS_MESSAGE_OPENING_TITLE:
            return "(opening)";
        case IDS_MESSAGE_NO_TRASH:
            return "No trash can take the old file on this disk: replacing it cannot be undone.";
        case IDS_MESSAGE_MORE_FILES:
            // %1 stands at the end after a colon, so it can take a list of names of any length
            // without breaking the sentence.
            return "Other files of this row in the folder that would be replaced too: %1";
        case IDS_MESSAGE_BATCH_DONE:
            // Here %1 is the number of files written, %2 the number in the batch and %3 the place
            // they went to. With 3, 5 and a folder it reads "Finished: 3 of 5 files written to"
            // and the folder. The stopped text below keeps the same three places, so a change to
            // one should be made to both.
            return "Finished: %1 of %2 files written to %3.";
        case IDS_MESSAGE_BATCH_STOPPED:
            return "Stopped: %1 of %2 files written to %3.";
        case IDS_MESSAGE_BATCH_IN_HAND:
            return "%1 holds the audio converted until the stop.";
        default:
            // The segment texts are asked before the access texts, so a number present in both
            // would take its segment text. The test is for null only: an empty string from the
            // segment table would count as found and be returned.
            if (const char* text = BuiltInSegmentString(id))
                return text;
            // Last table in the chain. Its null for an unknown number becomes the result of
            // BuiltInString, so the caller must check before making a string of it.
            return BuiltInAccessString(id);
    }
}

}  // namespace tarvex
