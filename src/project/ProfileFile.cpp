/*
 * Converts a site map profile and the program's settings to and from the property stream, and
 * opens profile and settings files the way the program does. Each kind of object has a table of
 * properties, each with a name, a writer and a reader. ToBytes walks its table in order and lets
 * each entry decide whether to write a record. FromBytes looks each record up by name and hands it
 * to that entry's reader. ReadProfileFile resets the values a file may leave out, reads the file
 * into a copy, then forces a few values, so the order of those three steps matters.
 */
#include "ProfileFile.h"

#include "ColorNames.h"
#include "Folders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <strings.h>

namespace tessaly {

namespace {

// One error for every record whose value has the wrong kind or lies outside its set;
// ReadProfileFile puts the file's name in front of this text.
[[noreturn]] void InvalidValue() {
    throw EStreamError("Invalid property value");
}

// Only the stream's True and False values are accepted; an integer 0 or 1 is refused.
bool AsBool(const StreamValue& v) {
    if (v.Kind != StreamValue::TKind::Boolean)
        InvalidValue();
    return v.Boolean;
}

// Only a text value is accepted; an identifier is refused even when it spells the wanted text.
std::string AsText(const StreamValue& v) {
    if (v.Kind != StreamValue::TKind::Text)
        InvalidValue();
    return v.Text;
}

// An integer is taken as the colour itself, and an identifier goes through IdentToColor. These are
// the two forms WriteColor produces; an identifier IdentToColor does not know is invalid.
TColor AsColor(const StreamValue& v) {
    if (v.Kind == StreamValue::TKind::Integer)
        return TColor(v.Integer);
    if (v.Kind == StreamValue::TKind::Identifier)
        if (auto c = IdentToColor(v.Text))
            return *c;
    InvalidValue();
}

// An integer is widened, so a value the stream stores as an integer and one stored as extended
// both read as a real.
double AsReal(const StreamValue& v) {
    if (v.Kind == StreamValue::TKind::Real)
        return v.Real;
    if (v.Kind == StreamValue::TKind::Integer)
        return double(v.Integer);
    InvalidValue();
}

// A whole number within [low, high]: a larger or smaller one (or a real,
// rounded) is brought to the nearer end, so a damaged value cannot make a
// limit negative or a count of connections absurd.
int AsClampedInt(const StreamValue& v, int low, int high) {
    // Comparisons are made in double before any cast, so an out-of-range value never reaches
    // static_cast<int>. With low 0, -5 gives 0, 3.5 gives 4 (lround rounds halves away from zero),
    // and 1e12 against INT_MAX gives INT_MAX.
    const double value = AsReal(v);
    // Written as a negation so that a NaN, which fails every comparison, also ends at low.
    if (!(value > low))
        return low;
    if (!(value < high))
        return high;
    return static_cast<int>(std::lround(value));
}

// The identifier is compared case-insensitively with each name, and its position in the array
// becomes the enum value. The writer indexes the same array with the enum value, so an array's
// order must follow its enum's order.
template <class E, std::size_t N> E AsEnum(const StreamValue& v, const char* const (&names)[N]) {
    if (v.Kind == StreamValue::TKind::Identifier)
        for (std::size_t i = 0; i < N; ++i)
            if (strcasecmp(names[i], v.Text.c_str()) == 0)
                return E(i);
    InvalidValue();
}

// Reordering any of these arrays changes what the identifiers in already saved profiles mean.
constexpr const char* kOutputTypes[] = {"moutClipboard", "moutFile", "moutInsert", "moutEditor"};
constexpr const char* kOutputFormats[] = {"mfmtList", "mfmtTree", "mfmtParagraph"};
constexpr const char* kSpiderTypes[] = {"mstLocal", "mstWebsite"};
constexpr const char* kSitemapProtocols[] = {"spSitemaps09", "spGoogle084"};

// A colour with a name is written as an identifier and any other colour as an integer. AsColor
// reads both forms back.
void WriteColor(TPropertyWriter& w, const char* name, TColor c) {
    if (auto ident = ColorToIdent(c))
        w.WriteIdent(name, *ident);
    else
        w.WriteInteger(name, c);
}

// An empty text gets no record at all. On reading, a missing record leaves the target as it was,
// which in ReadProfileFile is the reset value.
void WriteNonEmpty(TPropertyWriter& w, const char* name, const std::string& text) {
    if (!text.empty())
        w.WriteText(name, text);
}

// One stream property. Write may write nothing, and Read throws EStreamError on a value it cannot
// use. Name is what FromBytes matches, ignoring case.
template <class T> struct Property {
    const char* Name;
    std::function<void(TPropertyWriter&, const T&)> Write;
    std::function<void(T&, const StreamValue&)> Read;
};

// The profile's published properties in stream order. Each entry writes the
// property by the format's rules and reads it back through its setter.
#define BOOL_PROP(N)                                                                               \
    {                                                                                              \
#N, [](TPropertyWriter & w,                                                                \
               const TMapProfile&                                                                  \
                   p) { w.WriteBoolean(#N, p.N()); }, [](TMapProfile & p,                          \
                                                         const StreamValue&                        \
                                                             v) { p.Set##N(AsBool(v)); }           \
    }
// A colour is written by WriteColor and read by AsColor.
#define COLOR_PROP(N)                                                                              \
    {                                                                                              \
#N, [](TPropertyWriter & w,                                                                \
               const TMapProfile&                                                                  \
                   p) { WriteColor(w, #N, p.N()); }, [](TMapProfile & p,                           \
                                                        const StreamValue&                         \
                                                            v) { p.Set##N(AsColor(v)); }           \
    }
// A text is left out of the stream when empty and must be a text value when read.
#define TEXT_PROP(N)                                                                               \
    {                                                                                              \
#N, [](TPropertyWriter & w,                                                                \
               const TMapProfile&                                                                  \
                   p) { WriteNonEmpty(w, #N, p.N()); }, [](TMapProfile & p,                        \
                                                           const StreamValue&                      \
                                                               v) { p.Set##N(AsText(v)); }         \
    }
// A boolean written only when it differs from Default. On reading, any boolean is accepted, and an
// absent record leaves the current value.
#define FLAG_PROP(N, Default)                                                                      \
    {                                                                                              \
#N, [](TPropertyWriter& w, const TMapProfile& p) {                                             \
            if (p.N() != Default)                                                                  \
                w.WriteBoolean(#N, p.N());                                                         \
        },                                                                                         \
            [](TMapProfile& p, const StreamValue& v) { p.Set##N(AsBool(v)); }   \
    }
// An integer written only when it differs from Default. On reading, it is clamped into [Low, High]
// by AsClampedInt, so a real or an out-of-range number is still accepted.
#define COUNT_PROP(N, Default, Low, High)                                                          \
    {                                                                                              \
#N, [](TPropertyWriter& w, const TMapProfile& p) {                                             \
            if (p.N() != Default)                                                                  \
                w.WriteInteger(#N, p.N());                                                         \
        },                                                                                         \
            [](TMapProfile& p, const StreamValue& v) { p.Set##N(AsClampedInt(v, Low, High)); }   \
    }
// An enum written as the identifier at index N() of Names and read back by AsEnum over the same
// array.
#define ENUM_PROP(N, Type, Names)                                                                  \
    {                                                                                              \
#N, [](TPropertyWriter& w, const TMapProfile& p) { w.WriteIdent(#N, Names[p.N()]); },        \
     [](TMapProfile& p, const StreamValue& v) { p.Set##N(AsEnum<Type>(v, Names)); }     \
    }

// The table is built once, on the first call, as a function-local static. Its order is the order
// of records in every written profile. Reading does not depend on it, since records are looked up
// by name.
const std::vector<Property<TMapProfile>>& ProfileProperties() {
    static const std::vector<Property<TMapProfile>> props = {
        BOOL_PROP(AddImages),
        BOOL_PROP(NoFolderImages),
        BOOL_PROP(NoFolderLinks),
        BOOL_PROP(ClassAttribs),
        COLOR_PROP(clrBackground),
        COLOR_PROP(clrText),
        COLOR_PROP(clrLink),
        COLOR_PROP(clrVisited),
        COLOR_PROP(clrActive),
        BOOL_PROP(ConfirmDelete),
        TEXT_PROP(FileName),
        TEXT_PROP(FileTypes),
        TEXT_PROP(IgnoreFolders),
        TEXT_PROP(IgnoreFiles),
        TEXT_PROP(IndexPage),
        {"Modified",
         [](TPropertyWriter& w, const TMapProfile& p) { w.WriteBoolean("Modified", p.Modified); },
         [](TMapProfile& p, const StreamValue& v) { p.Modified = AsBool(v); }},
        ENUM_PROP(OutputType, TMapOutputType, kOutputTypes),
        ENUM_PROP(OutputFormat, TMapOutputFormat, kOutputFormats),
        TEXT_PROP(OutputFileName),
        TEXT_PROP(OutputInsert),
        {"Untitled",
         [](TPropertyWriter& w, const TMapProfile& p) { w.WriteBoolean("Untitled", p.Untitled); },
         [](TMapProfile& p, const StreamValue& v) { p.Untitled = AsBool(v); }},
        BOOL_PROP(UsePageTitles),
        BOOL_PROP(MakeGoogleSM),
        TEXT_PROP(Website),
        ENUM_PROP(SpiderType, TMapSpiderType, kSpiderTypes),
        TEXT_PROP(ServerName),
        TEXT_PROP(ServerDir),
        {"FtpFiles",
         [](TPropertyWriter& w, const TMapProfile& p) { w.WriteBoolean("FtpFiles", p.FtpFiles); },
         [](TMapProfile& p, const StreamValue& v) { p.FtpFiles = AsBool(v); }},
        {"DefFreq",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // DefFreq is always written, as the identifier ChangeFreqName gives.
             w.WriteIdent("DefFreq", ChangeFreqName(p.DefFreq()));
         },
         [](TMapProfile& p, const StreamValue& v) {
             // A value of any other kind becomes nullopt, so it takes the same error path as a
             // name ChangeFreqFromName does not know.
             auto f = v.Kind == StreamValue::TKind::Identifier ? ChangeFreqFromName(v.Text)
                                                               : std::nullopt;
             if (!f)
                 InvalidValue();
             p.SetDefFreq(*f);
         }},
        {"DefPri",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // A priority of exactly 0 is left out of the stream.
             if (p.DefPri() != 0)
                 w.WriteExtended("DefPri", p.DefPri());
         },
         [](TMapProfile& p, const StreamValue& v) { p.SetDefPri(AsReal(v)); }},
        {"FollowQueryParts.Strings",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // An empty list is left out; the record's name carries the ".Strings" part the stream
             // uses for lists.
             if (!p.FollowQueryParts().empty())
                 w.WriteTextList("FollowQueryParts.Strings", p.FollowQueryParts());
         },
         [](TMapProfile& p, const StreamValue& v) {
             // The value must be a list, and every item in it must be text.
             if (v.Kind != StreamValue::TKind::List)
                 InvalidValue();
             // The items are collected locally first, so a non-text item throws before the
             // profile's list is touched.
             std::vector<std::string> items;
             for (const auto& item : v.Items)
                 items.push_back(AsText(item));
             p.SetFollowQueryParts(std::move(items));
         }},
        // Written only when not the default: a profile that keeps the defaults
        // is byte for byte what older programs write and read.
        {"SitemapProtocol",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // The protocol's identifier is the name at its index in kSitemapProtocols.
             if (p.SitemapProtocol() != spSitemaps09)
                 w.WriteIdent("SitemapProtocol", kSitemapProtocols[p.SitemapProtocol()]);
         },
         [](TMapProfile& p, const StreamValue& v) {
             p.SetSitemapProtocol(AsEnum<TSitemapProtocol>(v, kSitemapProtocols));
         }},
        {"LastModWhenKnown",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // Only the non-default false is written; ReadProfileFile resets this value to true
             // before reading, matching that.
             if (!p.LastModWhenKnown())
                 w.WriteBoolean("LastModWhenKnown", false);
         },
         [](TMapProfile& p, const StreamValue& v) { p.SetLastModWhenKnown(AsBool(v)); }},
        TEXT_PROP(SitemapAddress),
        TEXT_PROP(UserAgent),
        {"ObeyRobotsTxt",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // As with LastModWhenKnown: only false is written, and true is the value set before
             // reading.
             if (!p.ObeyRobotsTxt())
                 w.WriteBoolean("ObeyRobotsTxt", false);
         },
         [](TMapProfile& p, const StreamValue& v) { p.SetObeyRobotsTxt(AsBool(v)); }},
        FLAG_PROP(LeaveOutNoindex, true),
        FLAG_PROP(LeaveOutCanonical, true),
        FLAG_PROP(FollowNofollow, false),
        COUNT_PROP(MaxPages, TMapProfile::DefaultMaxPages, 0, std::numeric_limits<int>::max()),
        COUNT_PROP(MaxDepth, 0, 0, std::numeric_limits<int>::max()),
        COUNT_PROP(MaxMinutes, 0, 0, std::numeric_limits<int>::max()),
        {"MaxRate",
         [](TPropertyWriter& w, const TMapProfile& p) {
             // A rate of 0 is left out of the stream.
             if (p.MaxRate() != 0)
                 w.WriteExtended("MaxRate", p.MaxRate());
         },
         [](TMapProfile& p, const StreamValue& v) {
             // A zero, a negative value or a NaN is stored as 0, and anything above MaxRateLimit
             // is stored as MaxRateLimit. For example, -3 gives 0.
             const double rate = AsReal(v);
             p.SetMaxRate(!(rate > 0) ? 0 : std::min(rate, TMapProfile::MaxRateLimit));
         }},
        COUNT_PROP(Connections, TMapProfile::DefaultConnections, TMapProfile::MinConnections,
                   TMapProfile::MaxConnections),
        TEXT_PROP(IndexNowKey),
        TEXT_PROP(SiteRootFolder),
        TEXT_PROP(IndexNowEndpoint),
        FLAG_PROP(SubmitAfterUpload, false),
    };
    // The same vector is returned on every call; callers hold a reference to it.
    return props;
}
#undef BOOL_PROP
#undef COLOR_PROP
#undef TEXT_PROP
#undef ENUM_PROP
#undef FLAG_PROP
#undef COUNT_PROP

// The settings table has three records. LoadLast is always written, while the two file names are
// written only when not empty.
const std::vector<Property<TSiteMapSettings>>& SettingsProperties() {
    static const std::vector<Property<TSiteMapSettings>> props = {
        {"LastFile",
         [](TPropertyWriter& w, const TSiteMapSettings& s) {
             WriteNonEmpty(w, "LastFile", s.LastFile);
         },
         [](TSiteMapSettings& s, const StreamValue& v) { s.LastFile = AsText(v); }},
        {"LoadLast",
         [](TPropertyWriter& w, const TSiteMapSettings& s) {
             w.WriteBoolean("LoadLast", s.LoadLast);
         },
         [](TSiteMapSettings& s, const StreamValue& v) { s.LoadLast = AsBool(v); }},
        {"SettingFile",
         [](TPropertyWriter& w, const TSiteMapSettings& s) {
             WriteNonEmpty(w, "SettingFile", s.SettingFile);
         },
         [](TSiteMapSettings& s, const StreamValue& v) { s.SettingFile = AsText(v); }},
    };
    return props;
}

// Writes the header with the given class name and an empty component name, then each entry in
// table order, then the end markers.
template <class T>
std::string ToBytes(const char* className, const std::vector<Property<T>>& props, const T& obj) {
    TPropertyWriter w(className, "");
    for (const auto& p : props)
        p.Write(w, obj);
    return w.Finish();
}

// The component name is read from the header before any record, so it is set even when a later
// record fails.
template <class T>
void FromBytes(const std::string& bytes, const std::vector<Property<T>>& props, T& obj,
               std::string* componentName) {
    TPropertyReader r(bytes);
    if (componentName)
        *componentName = r.ComponentName();
    std::string name;
    StreamValue value;
    // Records are read until Next meets the end marker. Next throws on truncated or damaged bytes.
    while (r.Next(name, value)) {
        const Property<T>* found = nullptr;
        // The whole table is scanned with a case-insensitive comparison; if two entries matched,
        // the last would win.
        for (const auto& p : props)
            if (strcasecmp(p.Name, name.c_str()) == 0)
                found = &p;
        if (!found) {
            // Only the part before the first dot is named as missing. An unknown "Foo.Strings"
            // reports "Property Foo does not exist", with the full name and the stream's class
            // name in front.
            std::string shown = name.substr(0, name.find('.'));
            throw EStreamError("Error reading " + r.ClassName() + "." + name + ": Property " +
                               shown + " does not exist");
        }
        // A reader that throws stops the loop, and the records applied before it stay in obj.
        found->Read(obj, value);
    }
}

} // namespace

// The class name written into the stream header is "TMapProfile".
std::string ProfileToBytes(const TMapProfile& p) {
    return ToBytes("TMapProfile", ProfileProperties(), p);
}

void ProfileFromBytes(const std::string& bytes, TMapProfile& p) {
    // The stream's component name becomes the profile's Name.
    FromBytes(bytes, ProfileProperties(), p, &p.Name);
}

std::string SettingsToBytes(const TSiteMapSettings& s) {
    // The class name written into the stream header is "TSiteMapSettings".
    return ToBytes("TSiteMapSettings", SettingsProperties(), s);
}

void SettingsFromBytes(const std::string& bytes, TSiteMapSettings& s) {
    // Settings keep no component name, so the stream's one is discarded.
    FromBytes(bytes, SettingsProperties(), s, nullptr);
}

// The profile is built in four steps: reset the values a file may omit, read the file, force fixed
// values, then name the result after the path.
TMapProfile ReadProfileFile(const std::string& path, const TMapProfile& base) {
    // Read into a copy, so a file that fails half way leaves the caller's
    // profile (and its file name) as it was.
    TMapProfile read = base;
    read.SetMakeGoogleSM(false);
    read.SetWebsite("http://");
    read.SetServerName({});
    read.SetServerDir({});
    read.SetDefPri(0.5);
    read.SetDefFreq(cfMonthly);
    read.SetFileTypes({});
    read.SetIgnoreFolders({});
    read.SetIgnoreFiles({});
    read.SetIndexPage({});
    read.SetOutputFileName({});
    read.SetOutputInsert({});
    read.SetFollowQueryParts({});
    read.SetSitemapProtocol(spSitemaps09);
    read.SetLastModWhenKnown(true);
    read.SetSitemapAddress({});
    read.SetUserAgent({});
    read.SetObeyRobotsTxt(true);
    read.SetIndexNowKey({});
    read.SetSiteRootFolder({});
    read.SetIndexNowEndpoint({});
    read.SetSubmitAfterUpload(false);
    // Failures of the file layer, including a file over kMaxProfileBytes, are not EStreamError.
    // They pass out with the file layer's own message.
    std::string bytes = ReadFileText(path, kMaxProfileBytes);
    try {
        ProfileFromBytes(bytes, read);
    } catch (const EStreamError& e) {
        // Only format errors are wrapped, giving "Cannot read the profile" followed by the quoted
        // path and the original text.
        throw EStreamError("Cannot read the profile \"" + path + "\". " + e.what());
    }
    // These four are set after reading, so any values the file holds for them are overridden.
    read.SetOutputFormat(mfmtList);
    read.SetClassAttribs(true);
    read.SetNoFolderLinks(true);
    read.SetMakeGoogleSM(true);
    // Set last, so a FileName record inside the file never survives; the profile is named after
    // the path it was read from.
    read.SetFileName(path);
    return read;
}

// A default-constructed TSiteMapSettings already names the user's own settings file, which is kept
// in own.
TSiteMapSettings ReadSettingsFile(std::string* warning) {
    TSiteMapSettings settings;
    const std::string own = settings.SettingFile;
    // A portable copy keeps its settings beside the program; they are read
    // until the user has settings of their own, which are the ones written.
    std::string file = own;
    // The portable copy beside the program is tried only when the user's own file does not exist.
    if (!FileExists(file))
        file = ExecutableFolder() + "SiteMap.dat";
    // With neither file present, the defaults are returned and no warning is set.
    if (!FileExists(file))
        return settings;
    try {
        // Any std::exception is caught here, file-layer errors included, not only format errors.
        SettingsFromBytes(ReadFileText(file, kMaxProfileBytes), settings);
    } catch (const std::exception& e) {
        // Damaged settings cost the user nothing but the remembered profile.
        settings = TSiteMapSettings();
        if (warning)
            *warning = std::string(e.what()) + "\n\nThe settings file \"" + file +
                       "\" could not be read; the default settings are used.";
    }
    // The file names itself; it is always written to the user's own place.
    settings.SettingFile = own;
    // SettingFile has been set back to own just above, so it names the user's file even when the
    // portable copy was read.
    return settings;
}

} // namespace tessaly
