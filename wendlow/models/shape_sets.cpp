/*
 * Keeps the fixed tables of Gliffy identifiers that need special treatment, and finds the geometry
 * correction for one identifier. The sets are independent: uml_v2.class.class stands in both
 * graphicalessShapes and groupShapes, and removing it from one leaves the other as it was. Sets
 * and map hold views, not copies, which works because the entries are literals that last for the
 * whole program; a key built at run time would have to outlive its table. Each set fills its own
 * filter when constructed, while the map has none, so lookupShapeCoordFix builds one for it at its
 * first call.
 */
#include "wendlow/models/shape_sets.h"

namespace wendlow {

// Objects with one of these identifiers and no graphic of their own draw
// their first child's graphic.
const IdentifierSet graphicalessShapes{
    "com.gliffy.shape.uml.uml_v1.default.package",
    "com.gliffy.shape.uml.uml_v1.default.class",
    "com.gliffy.shape.uml.uml_v1.default.simple_class",
    "com.gliffy.shape.uml.uml_v1.default.object_timeline",
    "com.gliffy.shape.uml.uml_v1.default.lifeline",
    "com.gliffy.shape.uml.uml_v1.default.use_case",
    "com.gliffy.shape.uml.uml_v1.default.actor",
    "com.gliffy.shape.uml.uml_v1.default.message",
    "com.gliffy.shape.uml.uml_v1.default.activation",
    "com.gliffy.shape.uml.uml_v1.default.dependency",
    "com.gliffy.shape.uml.uml_v1.default.composition",
    "com.gliffy.shape.uml.uml_v1.default.aggregation",
    "com.gliffy.shape.uml.uml_v1.default.association",
    "com.gliffy.shape.uml.uml_v2.class.package",
    "com.gliffy.shape.uml.uml_v2.class.simple_class",
    "com.gliffy.shape.uml.uml_v2.class.class",
    "com.gliffy.shape.uml.uml_v2.class.class2",
    "com.gliffy.shape.uml.uml_v2.class.interface",
    "com.gliffy.shape.uml.uml_v2.class.enumeration",
    "com.gliffy.shape.uml.uml_v2.sequence.lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.boundary_lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.control_lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.entity_lifeline",
    "com.gliffy.shape.uml.uml_v2.deployment.package",
    "com.gliffy.shape.uml.uml_v2.component.package",
    "com.gliffy.shape.uml.uml_v2.use_case.package",
    "com.gliffy.shape.erd.erd_v1.default.entity_with_attributes",
    "com.gliffy.shape.erd.erd_v1.default.entity_with_multiple_attributes",
    "com.gliffy.shape.bpmn.bpmn_v1.data_artifacts.annotation",
    "com.gliffy.shape.ui.ui_v3.navigation.navbar",
    "com.gliffy.shape.ui.ui_v3.forms_controls.combo_box",
    "com.gliffy.shape.ui.ui_v3.containers_content.tooltip_top",
    "com.gliffy.shape.ui.ui_v3.containers_content.tooltip_bottom",
    "com.gliffy.shape.ui.ui_v3.containers_content.tooltip_left",
    "com.gliffy.shape.ui.ui_v3.containers_content.tooltip_right",
    "com.gliffy.shape.ui.ui_v3.containers_content.popover_top",
    "com.gliffy.shape.ui.ui_v3.containers_content.popover_bottom",
    "com.gliffy.shape.ui.ui_v3.forms_controls.selector",
    "com.gliffy.shape.ui.ui_v3.icon_symbols.annotate_left",
    "com.gliffy.shape.ui.ui_v3.icon_symbols.annotate_right",
    "com.gliffy.shape.ui.ui_v3.icon_symbols.annotate_top",
    "com.gliffy.shape.ui.ui_v3.containers_content.speech_bubble_right",
    "com.gliffy.shape.ui.ui_v3.containers_content.speech_bubble_left",
    "com.gliffy.shape.sitemap.sitemap_v2.page",
    "com.gliffy.shape.sitemap.sitemap_v2.home",
    "com.gliffy.shape.sitemap.sitemap_v2.gliffy",
    "com.gliffy.shape.sitemap.sitemap_v2.form",
    "com.gliffy.shape.sitemap.sitemap_v2.shopping_cart",
    "com.gliffy.shape.sitemap.sitemap_v2.text",
    "com.gliffy.shape.sitemap.sitemap_v2.video",
    "com.gliffy.shape.sitemap.sitemap_v2.upload",
    "com.gliffy.shape.sitemap.sitemap_v2.slideshow",
    "com.gliffy.shape.sitemap.sitemap_v2.sitemap",
    "com.gliffy.shape.sitemap.sitemap_v2.settings",
    "com.gliffy.shape.sitemap.sitemap_v2.search",
    "com.gliffy.shape.sitemap.sitemap_v2.script",
    "com.gliffy.shape.sitemap.sitemap_v2.print",
    "com.gliffy.shape.sitemap.sitemap_v2.pricing",
    "com.gliffy.shape.sitemap.sitemap_v2.photo",
    "com.gliffy.shape.sitemap.sitemap_v2.map",
    "com.gliffy.shape.sitemap.sitemap_v2.login",
    "com.gliffy.shape.sitemap.sitemap_v2.game",
    "com.gliffy.shape.sitemap.sitemap_v2.gallery",
    "com.gliffy.shape.sitemap.sitemap_v2.download",
    "com.gliffy.shape.sitemap.sitemap_v2.document",
    "com.gliffy.shape.sitemap.sitemap_v2.chat",
    "com.gliffy.shape.sitemap.sitemap_v2.calendar",
    "com.gliffy.shape.sitemap.sitemap_v2.audio",
    "com.gliffy.shape.sitemap.sitemap_v2.profile",
    "com.gliffy.shape.sitemap.sitemap_v2.error",
    "com.gliffy.shape.sitemap.sitemap_v2.success",
    "com.gliffy.shape.sitemap.sitemap_v2.cloud",
};

// Shapes that Gliffy stores as one object with children but that behave as
// groups.
const IdentifierSet groupShapes{
    "com.gliffy.shape.basic.basic_v1.default.group",
    "com.gliffy.shape.erd.erd_v1.default.entity_with_attributes",
    "com.gliffy.shape.erd.erd_v1.default.entity_with_multiple_attributes",
    "com.gliffy.shape.uml.uml_v2.sequence.interaction_use",
    "com.gliffy.shape.uml.uml_v2.sequence.opt_combined_fragment",
    "com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment",
    "com.gliffy.shape.uml.uml_v2.sequence.alt_combined_fragment",
    "com.gliffy.shape.uml.uml_v2.class.object",
    "com.gliffy.shape.uml.uml_v2.class.enumeration",
    "com.gliffy.shape.uml.uml_v2.class.interface",
    "com.gliffy.shape.uml.uml_v2.class.class2",
    "com.gliffy.shape.uml.uml_v2.class.class",
    "com.gliffy.shape.uml.uml_v2.class.data_type",
    "com.gliffy.shape.uml.uml_v2.state_machine.composite_state",
    "com.gliffy.shape.uml.uml_v2.state_machine.orthoganal_state",
    "com.gliffy.shape.uml.uml_v2.class.package",
    "com.gliffy.shape.uml.uml_v2.sequence.boundary_lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.entity_lifeline",
    "com.gliffy.shape.uml.uml_v2.sequence.control_lifeline",
    "com.gliffy.shape.uml.uml_v1.default.object_timeline",
    "com.gliffy.shape.uml.uml_v1.default.class",
    "com.gliffy.shape.uml.uml_v1.default.object",
    "com.gliffy.shape.iphone.iphone_ios7.containers_content.table",
    "com.gliffy.shape.iphone.iphone_ios7.forms_controls.button_stack",
    "com.gliffy.shape.iphone.iphone_ios7.forms_controls.alert_2options",
    "com.gliffy.shape.iphone.iphone_ios7.forms_controls.alert",
    "com.gliffy.shape.iphone.iphone_ios7.navigation.contextual_menu",
    "com.gliffy.shape.iphone.iphone_ios7.navigation.nav_3tabs",
    "com.gliffy.shape.iphone.iphone_ios7.containers_content.title_bar",
    "com.gliffy.shape.iphone.iphone_ios7.navigation.tab_bar",
    "com.gliffy.shape.iphone.iphone_ios7.forms_controls.search",
    "com.gliffy.shape.android.android_v1.general.dialog",
    "com.gliffy.shape.android.android_v1.general.list_1line",
    "com.gliffy.shape.android.android_v1.general.list_2lines",
    "com.gliffy.shape.android.android_v1.general.tabs01",
    "com.gliffy.shape.android.android_v1.general.tabs02",
    "com.gliffy.shape.network.network_v3.business.user_group",
    "com.gliffy.shape.ui.ui_v3.navigation.navbar",
    "com.gliffy.shape.ui.ui_v3.navigation.navbar_vertical",
    "com.gliffy.shape.ui.ui_v3.forms_controls.dropdown",
    "com.gliffy.shape.uml.uml_v2.sequence.recursive_message",
};

// Membership goes by the whole identifier, not by the mindmap_v1 prefix, so a further mindmap
// shape counts only once it is listed here.
const IdentifierSet mindmapShapes{
    "com.gliffy.shape.mindmap.mindmap_v1.default.main_topic",
    "com.gliffy.shape.mindmap.mindmap_v1.default.subtopic",
    "com.gliffy.shape.mindmap.mindmap_v1.default.child_node",
};

// The entry is a stencil identifier (com.gliffy.stencil), unlike those of the other sets, which
// are shape identifiers. A lookup with the identifier of the shape that uses the stencil answers
// no.
const IdentifierSet fillColorIsStroke{
    "com.gliffy.stencil.rectangle.no_fill_line_bottom_2px_off",
};

// Chevrons keep their link in a child several levels down.
const IdentifierSet deeplyNestedLinks{
    "com.gliffy.shape.basic.basic_v1.default.chevron_box_right",
    "com.gliffy.shape.basic.basic_v1.default.chevron_box_left",
    "com.gliffy.shape.basic.basic_v1.default.chevron_tail_right",
    "com.gliffy.shape.basic.basic_v1.default.chevron_tail_left",
};

// Only the uml_v2 association is listed. The uml_v1 one,
// com.gliffy.shape.uml.uml_v1.default.association, is in graphicalessShapes but not here, so the
// two versions get different answers.
const IdentifierSet forceConstraintsShapes{
    "com.gliffy.shape.uml.uml_v2.class.association",
};

// x, y, width and height shifts; magnitudes below 1 are fractions of the size.
const std::unordered_map<std::string_view, std::vector<double>> shapeCoordFix{
    {"com.gliffy.shape.flowchart.flowchart_v1.default.paper_tape", {0, -0.1, 0, 0.2}},
    {"com.gliffy.shape.uml.uml_v1.default.node", {0, -10, 10, 10}},
    {"com.gliffy.shape.uml.uml_v2.deployment.node", {0, -10, 10, 10}},
    {"com.gliffy.shape.uml.uml_v2.deployment.device_node", {0, -10, 10, 10}},
    {"com.gliffy.shape.uml.uml_v2.deployment.execution_environment_node", {0, -10, 10, 10}},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.data_storage", {0, 0, 0.115, 0}},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.database", {0, 0, 0, 0.15}},
    {"com.gliffy.stencil.entity_lifeline.uml_v2", {10, 0, -20, 0}},
    {"com.gliffy.stencil.boundary_lifeline.uml_v2", {35, 0, -70, 0}},
    {"com.gliffy.stencil.control_lifeline.uml_v2", {10, 0, -20, 0}},
    // The fifth number is never read; it only keeps the label in place.
    {"com.gliffy.shape.ui.ui_v3.containers_content.browser", {0, -40, 0, 40, 1}},
};

// Tries a cheap filter first and searches the map only when the filter cannot rule the identifier
// out. The keys mix shape and stencil identifiers, so the caller must pass the kind that the entry
// uses. For com.gliffy.stencil.boundary_lifeline.uml_v2 the result is {35, 0, -70, 0}: x moves by
// 35 and the width shrinks by 70, which takes 35 off each side. An entry has at least four
// numbers, and the browser's has five, so callers should read by index and not by the vector's
// size.
const std::vector<double>* lookupShapeCoordFix(std::string_view id) {
  // Built by the first call and constant from then on; the language makes other threads wait while
  // it is being filled. That first call must come after shapeCoordFix is constructed, so not from
  // a static initialiser in another file, or the filter would stay without its keys.
  static const IdentifierFilter filter = [] {
    IdentifierFilter f;
    // Taking the keys from the map itself keeps the two in step: a new entry is found without a
    // second list to update. A key left out of the filter could be reported as absent although the
    // map holds it.
    for (const auto& entry : shapeCoordFix) f.add(entry.first);
    return f;
  }();
  // A clear bit proves the identifier is not a key, since add and mayContain compute the same bit
  // for the same text. A set bit proves nothing: com.gliffy.shape.uml.uml_v2.default.node has the
  // 40 bytes and the ending "ult.node" of the uml_v1 key, so it passes here and is turned down by
  // the search below.
  if (!filter.mayContain(id)) return nullptr;
  // Compares whole identifiers, so this step settles the answer. The view is used only during the
  // call, and its text need not live longer.
  auto it = shapeCoordFix.find(id);
  // Points into the map, which owns the vector and is never changed, so the pointer stays valid
  // for as long as the map does; the caller must not free it.
  return it == shapeCoordFix.end() ? nullptr : &it->second;
}

}  // namespace wendlow
