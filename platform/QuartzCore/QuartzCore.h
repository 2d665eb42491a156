#pragma once
#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
