#include "post/runner/post_info.h"

#include "post/engine/run/post_context.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/run/toolpath_index.h"

KVO2PostInfo ReadPostInfo() {
  KVO2PostInfo info;
  if (const post_context* post = engine().current_post) info.title = post->title;
  if (toolpath_loaded()) info.blockCount = tp_index().record_count;
  return info;
}
