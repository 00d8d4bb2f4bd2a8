#pragma once
// The home screen: recent projects, templates, presets and online video
// lists as pages of cards, with search, category chips and sorting. The
// context lives for the whole run; main_panel draws the screen once a frame
// and answers what the main window is asked to do.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kui/draw.h"
#include "kui/home_screen/meta_cache/meta_cache.h"

namespace http {
struct Client;
struct Future;
}  // namespace http
namespace kio {
struct Context;
}
namespace kui {
struct Context;
}
namespace kui_thumbnail {
struct Context;
}

namespace kui_home_screen {

enum class Section : int64_t { None = 0, Home = 1, Learn = 2, Presets = 3, My_Projects = 4 };
enum class Learn_Section : int64_t { Guided_Tours = 0, Tutorials = 1, Live_Streams = 2 };
enum class Item_Sort_Field : int64_t { Name = 0, Modified_Date = 1, Creation_Date = 2 };
enum class Item_Type : int64_t { Recent_Project = 1, Preset = 2, Template = 3, Video = 4, Guided_Tour = 5 };

// Strings live in the context's arena and are never freed one by one.
struct Item {
    Item_Type type = Item_Type::Recent_Project;
    std::string_view path;  // project file, video page URL or tour identifier
    std::string_view name;
    std::string_view description;  // videos and tours only
    int64_t creation_time = 0;     // nanoseconds since 1970 UTC; 0 when unknown
    int64_t modification_time = 0;
};

struct Category {
    std::string_view label;
    std::string_view tag;
    std::string_view icon;
};
extern const Category categories_table[8];

enum class Action_Kind : int64_t { None = 0, New_Project = 1, Open_Project = 2, Refresh = 3, Open_Item = 4 };
struct Action {
    Action_Kind kind = Action_Kind::None;
    Item item;  // Open_Item only
};

// The video lists on the maker's web site.
enum class Video_List : uint8_t { Channel = 0, Tutorials = 1, Streams = 2 };
std::string_view video_list_path(Video_List list);

struct Request {
    http::Future* future = nullptr;
};

// The web pages the navigation column links to.
enum class Link : uint8_t { Discord = 0, Forum = 1, Facebook = 2, YouTube = 3, LinkedIn = 4, X = 5 };
constexpr size_t link_count = 6;

// What the online lists are allowed to do, from the preferences.
struct Online {
    std::string site;                           // "https://host" of the video lists
    std::string image_site;                     // "https://host" of the video thumbnails
    std::array<std::string, link_count> links;  // empty: the link does nothing
};

// Bump storage of the item strings: fixed size, freed all at once.
struct Arena {
    std::unique_ptr<char[]> buffer;
    size_t size = 0;
    size_t used = 0;
};
constexpr size_t arena_size = 2097152;

struct Context {
    http::Client* http_client = nullptr;
    std::vector<Request> requests;
    kui_home_screen_meta_cache::Cache meta_cache;
    Section section = Section::None;
    Learn_Section learn_section = Learn_Section::Tutorials;
    std::string version;
    std::string search;
    Arena arena;
    std::vector<Item> items;
    Item_Sort_Field sort_field = Item_Sort_Field::Modified_Date;
    bool sort_descending = true;
    std::span<const Category> categories;
    uint32_t category_filter = 0;
    kui_thumbnail::Context* thumbnails = nullptr;
    kio::Context* file_system = nullptr;
    uint32_t visible_learn_sections = 0;
    Online online;
    bool scroll_reset = false;
};

void init_context(Context* ctx, http::Client* http_client, kio::Context* file_system,
                  kui_thumbnail::Context* thumbnails);
void deinit_context(Context* ctx);

// Copies text into the arena; empty once the arena is full.
std::string_view arena_copy(Context* ctx, std::string_view text);

void add_item(Context* ctx, const Item& item);
// A project file: the name from its base name without extension; for a
// recent project the file's creation and change times (0 when unreadable).
void add_project_item(Context* ctx, Item_Type type, std::string_view path);
// Every file of the folder (sub-folders are skipped), in listing order.
void add_project_items_from_directory(Context* ctx, Item_Type type, std::string_view directory);
void add_youtube_video_item(Context* ctx, std::string_view url, std::string_view name, std::string_view description);
void add_guided_tour_item(Context* ctx, std::string_view path, std::string_view name, std::string_view description);
void add_guided_tours(Context* ctx);
std::vector<Item> get_items_of_type(const Context* ctx, Item_Type type);
std::vector<Item> clone_and_sort_items(std::span<const Item> items, Item_Sort_Field field, bool descending);
// Natural order of names: case ignored, digit runs compared as numbers.
bool natural_less(std::string_view a, std::string_view b);
void clear_items(Context* ctx);

// Online lists. A request goes out only when the preferences name an
// "https://" site.
void add_youtube_items_from_url_json(Context* ctx, std::string_view url);
void request_video_list(Context* ctx, Video_List list);
// The list document: an array of {"name", "desc", "url"} objects. False (and
// nothing added past the first bad element) when it is not such a document.
bool add_youtube_items_from_json(Context* ctx, std::string_view body);
// Handles every finished request, in the order they were started.
void poll_requests(Context* ctx);
// The identifier at the end of a video page URL, and its thumbnail's URL.
std::string_view video_identifier(std::string_view url);
std::string video_thumbnail_url(const Context* ctx, std::string_view url);

// Cards: the grid of an item array, filtered by the search text and the
// category chips. row_limit < 0 draws every row.
bool item_passes_filter(const Context* ctx, const Item& item, const std::vector<std::string>* tags);
Action item_cards(kui::Context* ui, Context* ctx, std::span<const Item> items, int64_t row_limit);
bool media_card(kui::Context* ui, Context* ctx, std::string_view icon, std::string_view image_path,
                std::string_view title, std::span<const kui::Byte_Range> highlights, std::string_view description);

// The whole screen, once a frame.
Action main_panel(kui::Context* ui, Context* ctx);
// The click on a category chip: with Ctrl alone toggles its bit, otherwise
// selects only it, or empties the filter when it was the only one selected.
uint32_t category_chip_click(uint32_t filter, int index, bool ctrl_only);

// Opens a web page in the desktop's browser.
void open_link(std::string_view url);

}  // namespace kui_home_screen
