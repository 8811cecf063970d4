// The movie recorder's engine variables (movie.cpp).
#ifndef KORVEX_MOVIEVARS_H
#define KORVEX_MOVIEVARS_H

extern int &dbgmovie, &movieaccelblit, &movieaccelyuv, &movieaccel, &moviesync, &moview, &movieh, &moviefps,
           &moviesound;
extern float &movieminquality;

#endif
