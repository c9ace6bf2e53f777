// The shared scratch line (screen/line_buffer): its size.
#pragma once

constexpr int line_buffer_size = 80;  // at most 79 characters and the zero
